// A private KDE Wayland desktop for one end-to-end test: a headless KWin compositor with
// Xwayland on a session bus of its own (dbus-run-session, so that the system's portals are
// activatable on it), the demo service and the temporary HOME/XDG folders of Desktop. The shell
// runs on it as a native Wayland client.
import { execFile } from "node:child_process";
import {
  chmodSync,
  closeSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  openSync,
  readFileSync,
  statSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import {
  BINARY,
  Desktop,
  REPO,
  buildProgram,
  collectJsonLines,
  groupProcesses,
  waitFor,
  writeBusConfig,
} from "./harness.mjs";

export const KWIN = process.env.ORVAN_KWIN ?? "/usr/bin/kwin_wayland";
export const KWIN_SCREENSHOT = buildProgram("ORVAN_KWIN_SCREENSHOT", "tests/kwin-screenshot");
export const KWIN_FAKE_INPUT = buildProgram("ORVAN_KWIN_FAKE_INPUT", "tests/kwin-fake-input");
export const ACTIVATION_LAUNCH = buildProgram(
  "ORVAN_ACTIVATION_LAUNCH",
  "tests/kwin-activation-launch",
);
export const PORTAL_SHORTCUTS = buildProgram("ORVAN_PORTAL_SHORTCUTS", "tests/portal-shortcuts");
// The parts of plasma-workspace that the KDE portal's dialogs need, as tools/setup.sh takes them
// out of the package: its QML modules and plugins.
export const KDE_DIALOGS = path.resolve(
  process.env.ORVAN_KDE_DIALOGS ?? path.join(REPO, ".cache/kde-dialogs"),
);
export const SCREEN = { width: 1280, height: 800 };
// For KWin scripts: a window's own surface, without a frame KWin may draw around it.
const SURFACE_OF = `
  const surfaceOf = (w) => ({
    x: w.bufferGeometry.x,
    y: w.bufferGeometry.y,
    width: w.bufferGeometry.width,
    height: w.bufferGeometry.height,
  });`;
// The title of the launcher's window (launchThrough).
export const LAUNCHER = "Orvan launcher";

export const kwinInstalled = () => existsSync(KWIN);

// Xwayland puts its socket there and KWin gives up on --xwayland when the folder is missing.
function ensureX11SocketFolder() {
  const dir = "/tmp/.X11-unix";
  if (existsSync(dir) && statSync(dir).isDirectory()) return;
  mkdirSync(dir, { recursive: true });
  chmodSync(dir, 0o1777);
}

export class KWinDesktop extends Desktop {
  // `peer`, as for Desktop.start: the test watcher and notification server. `portal`: false
  // leaves the desktop portal out of the session (the bus cannot start it). `focusStealing`:
  // KWin's focus stealing prevention level, 0 (none) to 4 (extreme); null keeps its default.
  // `outputs`: how many virtual monitors of SCREEN's size, side by side.
  static start({
    demoPorts = [48160],
    peer = null,
    portal = true,
    focusStealing = null,
    outputs = 1,
  } = {}) {
    const desktop = new KWinDesktop();
    return Desktop.assemble(
      desktop,
      () => desktop.#startSession({ portal, focusStealing, outputs }),
      {
        demoPorts,
        peer,
      },
    );
  }

  get kwinLog() {
    return path.join(this.root, "kwin.log");
  }

  kwinOutput() {
    return existsSync(this.kwinLog) ? readFileSync(this.kwinLog, "utf8") : "";
  }

  async #startSession({ portal, focusStealing, outputs }) {
    ensureX11SocketFolder();
    if (focusStealing !== null) {
      mkdirSync(this.configHome, { recursive: true });
      writeFileSync(
        path.join(this.configHome, "kwinrc"),
        `[Windows]\nFocusStealingPreventionLevel=${Number(focusStealing)}\n`,
      );
    }
    // The packaged binary carries a file capability that an unprivileged sandbox refuses to
    // execute; a copy has none.
    const kwin = path.join(this.root, "kwin_wayland");
    copyFileSync(KWIN, kwin);
    chmodSync(kwin, 0o755);

    // KWin starts this once it is up, with the session's bus and displays; the session lasts
    // as long as it runs. What the bus starts on demand (the portals) would otherwise not know
    // the displays, and the KDE portal aborts without one; nor would it find the parts of its
    // dialogs that are not installed where Qt looks.
    const told = path.join(this.root, "session.env");
    const script = path.join(this.root, "session.sh");
    const dialogs = `QML2_IMPORT_PATH='${path.join(KDE_DIALOGS, "qml")}' QT_PLUGIN_PATH='${path.join(KDE_DIALOGS, "plugins")}'`;
    writeFileSync(
      script,
      `#!/bin/sh
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE || exit 1
${dialogs} dbus-update-activation-environment QML2_IMPORT_PATH QT_PLUGIN_PATH || exit 1
printf '%s\\n%s\\n' "$DBUS_SESSION_BUS_ADDRESS" "$DISPLAY" > "$1.part" && mv "$1.part" "$1"
exec sleep infinity
`,
    );
    chmodSync(script, 0o755);

    // The system's session services (the portals among them), less the document portal: it
    // mounts a FUSE file system in the runtime folder, which a killed portal would leave behind.
    const services = path.join(this.root, "dbus-services");
    mkdirSync(services);
    const refuse = (name) =>
      writeFileSync(
        path.join(services, `${name}.service`),
        `[D-BUS Service]\nName=${name}\nExec=/bin/false\n`,
      );
    refuse("org.freedesktop.portal.Documents");
    if (!portal) refuse("org.freedesktop.portal.Desktop");
    const busConfig = path.join(this.root, "dbus-session.conf");
    writeBusConfig(busConfig, this.root, services, { system: true });

    this.waylandDisplay = "orvan-kwin";
    const env = super.env({
      XDG_CURRENT_DESKTOP: "KDE",
      XDG_SESSION_TYPE: "wayland",
      KWIN_WAYLAND_NO_PERMISSION_CHECKS: "1",
      KWIN_SCREENSHOT_NO_PERMISSION_CHECKS: "1",
    });
    delete env.DISPLAY;
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const log = openSync(this.kwinLog, "w");
    // A process group of its own: stopping it also stops the bus, Xwayland and whatever the
    // bus started.
    const session = this.spawnChild(
      "dbus-run-session",
      [
        `--config-file=${busConfig}`,
        "--",
        kwin,
        "--virtual",
        "--width",
        String(SCREEN.width),
        "--height",
        String(SCREEN.height),
        "--output-count",
        String(outputs),
        "--no-lockscreen",
        "--xwayland",
        "--socket",
        this.waylandDisplay,
        "--exit-with-session",
        `${script} ${told}`,
      ],
      { env, stdio: ["ignore", log, log], detached: true },
    );
    closeSync(log);
    session.group = true;
    // KWin first and alone: it ends Xwayland and the session command, and dbus-run-session
    // then ends the bus, each reaping its own children. A signal to the whole group at once
    // would leave them to init.
    session.terminate = () => {
      const [compositor] = groupProcesses(session, kwin).filter((p) => p !== session.pid);
      process.kill(compositor ?? -session.pid, "SIGTERM");
    };

    const [bus, xDisplay] = await waitFor(
      () => {
        if (session.exitCode !== null || session.signalCode !== null)
          throw new Error(`the KWin session ended:\n${this.kwinOutput()}`);
        return existsSync(told) ? readFileSync(told, "utf8").split("\n") : null;
      },
      { what: "the KWin session" },
    ).catch((err) => {
      throw new Error(`${err.message}\n${this.kwinOutput()}`);
    });
    this.busAddress = bus;
    this.xDisplay = xDisplay;
    this.session = session;
    await waitFor(() => this.hasName("org.kde.KWin"), { what: "KWin on the session bus" });
  }

  // The shell and the tools see a Wayland session only: no X display.
  env(extra = {}) {
    const env = super.env();
    delete env.DISPLAY;
    return {
      ...env,
      WAYLAND_DISPLAY: this.waylandDisplay ?? "",
      GDK_BACKEND: "wayland",
      XDG_CURRENT_DESKTOP: "KDE",
      XDG_SESSION_TYPE: "wayland",
      ...extra,
    };
  }

  // For an X client on the session's Xwayland (a program without a Wayland mode).
  xwaylandEnv(extra = {}) {
    const env = { ...this.env(), DISPLAY: this.xDisplay, GDK_BACKEND: "x11", ...extra };
    delete env.WAYLAND_DISPLAY;
    return env;
  }

  // A picture of the whole workspace through KWin's ScreenShot2, as a PPM file.
  screenshot(file) {
    return new Promise((resolve, reject) => {
      execFile(KWIN_SCREENSHOT, [file], { env: this.env() }, (err, stdout, stderr) => {
        if (err) reject(new Error(`kwin-screenshot: ${stderr || err}`));
        else resolve(file);
      });
    });
  }

  // Presses key combinations ("ctrl+shift+e", "super+space", or evdev codes "29+18") one after
  // the other, as the keyboard would: through KWin's fake input, which its global shortcuts
  // see, unlike XTest through Xwayland.
  pressKeys(...combinations) {
    return new Promise((resolve, reject) => {
      execFile(KWIN_FAKE_INPUT, combinations, { env: this.env() }, (err, stdout, stderr) => {
        if (err) reject(new Error(stderr.trim() || `kwin-fake-input: ${err.message}`));
        else resolve();
      });
    });
  }

  // Starts the shell with `args` from a launcher the user just used (tools/activation_launch.cpp):
  // its window, titled LAUNCHER, has the keyboard when the shell starts. `token`: false starts
  // it without an activation token, the launcher's window still active. `key`: the token rests
  // on a key pressed in that window, not on its gaining the keyboard. `hold`: the window stays
  // until child.release(). Resolves with the launcher's child once the shell has started:
  // child.token is the token it was given (null without one), child.status the shell's exit
  // status.
  async launchThrough(args = [], { token = true, key = false, hold = false } = {}) {
    const flags = ["--title", LAUNCHER, "--print-token"];
    if (!token) flags.push("--no-token");
    if (key) flags.push("--key");
    if (hold) flags.push("--hold");
    const child = this.spawnChild(ACTIVATION_LAUNCH, [...flags, "--", BINARY, ...args], {
      stdio: ["pipe", "pipe", "pipe"],
    });
    child.output = "";
    child.lines = [];
    child.token = null;
    child.status = null;
    let buffer = "";
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      const lines = buffer.split("\n");
      buffer = lines.pop();
      for (const line of lines) {
        child.lines.push(line);
        if (line.startsWith("token ")) child.token = line.slice("token ".length);
        if (line.startsWith("exit ")) child.status = Number(line.slice("exit ".length));
      }
    });
    child.stderr.on("data", (chunk) => (child.output += chunk));
    // The tool may be gone by then (the desktop stopped it).
    child.stdin.on("error", () => {});
    child.release = () => child.stdin.end();
    if (key) {
      await waitFor(() => this.#launcherGoing(child) && child.lines.includes("ready"), {
        what: "the launcher's window with the keyboard",
      });
      await this.pressKeys("shift");
    }
    if (hold) {
      await waitFor(() => this.#launcherGoing(child) && child.status !== null, {
        what: "the shell started from the launcher",
      });
    } else {
      const { code } = await child.exited;
      child.status = code;
    }
    return child;
  }

  #launcherGoing(child) {
    if (child.exitCode !== null)
      throw new Error(`kwin-activation-launch ended with ${child.exitCode}: ${child.output}`);
    return true;
  }

  // An application of the portal's global shortcuts in session `token`, with `shortcuts`
  // ({id: preferred trigger}); it lasts until the test `t` ends. Resolves once they are bound,
  // with the tool's child: child.events collects what the portal said (see
  // tools/portal_shortcuts.cpp), child.bind(shortcuts) binds again.
  async portalShortcuts(t, token, shortcuts) {
    const args = [token, ...Object.entries(shortcuts).map(([id, trigger]) => `${id}=${trigger}`)];
    const child = this.spawnChild(PORTAL_SHORTCUTS, args, { stdio: ["pipe", "pipe", "pipe"] });
    t.after(() => child.kill("SIGKILL"));
    collectJsonLines(child);
    const bound = (count) =>
      waitFor(
        () => {
          if (child.exitCode !== null) throw new Error(`portal-shortcuts: ${child.errors}`);
          const refused = child.events.find((e) => e.event === "error");
          if (refused) throw new Error(`portal-shortcuts: ${refused.message}`);
          return child.events.filter((e) => e.event === "bound")[count - 1];
        },
        { what: "the portal's answer to BindShortcuts" },
      );
    child.bind = (again) => {
      const count = child.events.filter((e) => e.event === "bound").length + 1;
      const list = Object.entries(again).map(([id, trigger]) => `${id}=${trigger}`);
      child.stdin.write(`bind ${list.join(" ")}\n`);
      return bound(count);
    };
    await bound(1);
    return child;
  }

  // Runs `body`, the body of a function, as a KWin script; what it returns comes back through
  // JSON. KWin prints what a script prints into its own output, which goes to kwinLog; each run
  // marks its line with a token of its own.
  async runScript(body) {
    this.scripts = (this.scripts ?? 0) + 1;
    const token = `orvan-script-${this.scripts}`;
    const file = path.join(this.root, `${token}.js`);
    writeFileSync(
      file,
      `print(${JSON.stringify(token)} + " " + JSON.stringify((() => {${body}})()));\n`,
    );
    const scripting = ["--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method"];
    await this.gdbus([...scripting, "org.kde.kwin.Scripting.loadScript", file, token]);
    try {
      await this.gdbus([...scripting, "org.kde.kwin.Scripting.start"]);
      const marker = `js: ${token} `;
      const line = await waitFor(
        () =>
          this.kwinOutput()
            .split("\n")
            .find((l) => l.startsWith(marker)),
        { what: `KWin script ${token}` },
      );
      return JSON.parse(line.slice(marker.length));
    } finally {
      await this.gdbus([...scripting, "org.kde.kwin.Scripting.unloadScript", token]);
    }
  }

  // The windows KWin manages, as it sees them. `wayland`: a native Wayland client, not one on
  // Xwayland; `surface`: the client's own surface, without a frame KWin may draw around it;
  // `demandsAttention`: KWin refused to activate it and marks it for the user instead.
  toplevels() {
    return this.runScript(`${SURFACE_OF}
      return workspace.clientList().map((w) => ({
        caption: w.caption,
        pid: w.pid,
        wayland: String(w).startsWith("KWin::XdgToplevelWindow"),
        active: w.active,
        minimized: w.minimized,
        demandsAttention: w.demandsAttention,
        surface: surfaceOf(w),
      }));`);
  }

  // The layer-shell surfaces KWin shows (panels, overlays): they have no caption, so by the
  // process that made them. `active`: KWin's active window, the one the keyboard goes to.
  layerSurfaces(pid) {
    return this.runScript(`${SURFACE_OF}
      return workspace.clientList()
        .filter((w) => String(w).startsWith("KWin::LayerShellV1Window") && w.pid === ${Number(pid)})
        .map((w) => ({
          active: w.active,
          surface: surfaceOf(w),
        }));`);
  }

  // The one window titled `caption`, once KWin has it.
  waitForToplevel(caption, { timeout } = {}) {
    return waitFor(
      async () => {
        const found = (await this.toplevels()).filter((w) => w.caption === caption);
        if (found.length > 1) throw new Error(`${found.length} windows "${caption}"`);
        return found[0];
      },
      { what: `window "${caption}"`, timeout, interval: 250 },
    );
  }

  // Minimises the windows titled `caption`, as the title bar's button does.
  minimize(caption) {
    return this.runScript(`
      const found = workspace.clientList().filter((w) => w.caption === ${JSON.stringify(caption)});
      for (const w of found) w.minimized = true;
      return found.length;`);
  }

  // Asks the windows titled `caption` to close, as the title bar's close button does.
  closeWindow(caption) {
    return this.runScript(`
      const found = workspace.clientList().filter((w) => w.caption === ${JSON.stringify(caption)});
      for (const w of found) w.closeWindow();
      return found.length;`);
  }

  // How many pixels of two pictures of one size differ by more than a trace of colour.
  differingPixels(a, b) {
    return new Promise((resolve, reject) => {
      // compare prints the count on standard error and ends with 1 when the pictures differ.
      execFile("compare", ["-metric", "AE", "-fuzz", "2%", a, b, "null:"], (err, _, stderr) => {
        const count = Number(stderr.trim());
        if ((err && err.code !== 1) || !Number.isFinite(count))
          reject(new Error(`compare ${a} ${b}: ${stderr || err}`));
        else resolve(count);
      });
    });
  }

  // How many different colours a picture holds, or the part of it `area` covers.
  async colours(file, area = null) {
    const crop = area ? ["-crop", `${area.width}x${area.height}+${area.x}+${area.y}`] : [];
    return Number(await this.x("convert", [file, ...crop, "-format", "%k", "info:"]));
  }
}
