// A private desktop for one end-to-end test: Xvfb, a window manager, a session
// bus, the demo service and temporary HOME/XDG folders. The shell is driven and
// observed only from outside: X window state, files, the demo service's record.
import { spawn, execFile } from "node:child_process";
import {
  mkdtempSync,
  mkdirSync,
  chmodSync,
  copyFileSync,
  readFileSync,
  writeFileSync,
  rmSync,
  existsSync,
  readdirSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { once } from "node:events";

export const REPO = path.resolve(import.meta.dirname, "../..");
// A program of the build: where the environment variable `name` says (CTest sets them), else
// in the default build folder.
export const buildProgram = (name, file) =>
  path.resolve(process.env[name] ?? path.join(REPO, "build", file));
export const BINARY = buildProgram("ORVAN_BINARY", "src/orvan-desktop");
export const DBUS_PEER = buildProgram("ORVAN_DBUS_PEER", "tests/dbus-peer");
export const X_GRAB = buildProgram("ORVAN_X_GRAB", "tests/x-grab");
const INSTANCE_PEER = path.join(import.meta.dirname, "tools/instance_peer.mjs");
const KEEP = process.env.ORVAN_E2E_KEEP === "1";

// A user other than the one the tests run as ("nobody" on Debian).
export const OTHER_UID = 65534;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeout = 20000, interval = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(interval);
  }
}

// Memory of process `pid` in kB: its peak (VmHWM) and current (VmRSS) resident size.
// Another X client grabbing `keysym` with `modifiers` (control, shift, alt, super) on the
// desktop `d`; resolves once it has tried, with "grabbed" or "refused …". It keeps a grab it
// got until the test `t` ends.
export async function otherClientGrab(t, d, keysym, modifiers) {
  const child = spawn(X_GRAB, [keysym, ...modifiers], {
    env: d.env(),
    stdio: ["ignore", "pipe", "inherit"],
  });
  t.after(() => child.kill("SIGKILL"));
  let out = "";
  child.stdout.on("data", (c) => (out += c));
  await Promise.race([
    waitFor(() => out.includes("\n"), { what: "x-grab's answer" }),
    once(child, "exit").then(([code]) => {
      throw new Error(`x-grab ended with ${code}`);
    }),
  ]);
  return out.trim();
}

export function memoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)[1]);
  return { peakKb: kb("VmHWM"), residentKb: kb("VmRSS") };
}

// `promise`, or an error after `ms`: a generous deadline that only catches a hang.
export function within(ms, promise, what) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took more than ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Resolves with the first line a child prints that matches `pattern`.
export function lineFrom(stream, pattern, what) {
  return new Promise((resolve, reject) => {
    let buffer = "";
    const onData = (chunk) => {
      buffer += chunk.toString();
      const match = buffer.split("\n").find((l) => pattern.test(l));
      if (match !== undefined) {
        stream.off("data", onData);
        resolve(match.trim());
      }
    };
    stream.on("data", onData);
    stream.once("end", () => reject(new Error(`${what} ended before printing ${pattern}`)));
  });
}

// The shell's web processes: WebKitWebProcess in the process group of `shell`
// (started by Desktop.launch).
export const webProcesses = (shell) => groupProcesses(shell, "WebKitWebProcess");

// Processes in the process group of `shell` whose command line holds `name`.
export function groupProcesses(shell, name) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The fields after the parenthesised command: state, parent, group.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const group = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (group === shell.pid && command.includes(name)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// A session bus configuration for a test desktop: the bus listens in folder `root` and can
// start the services described in `services`; with `system`, also the machine's own session
// services (those in `services` take precedence).
// A child that prints one JSON object a line: child.events gathers them as they come,
// child.errors its standard error.
export function collectJsonLines(child) {
  child.events = [];
  child.errors = "";
  let buffer = "";
  child.stdout.on("data", (chunk) => {
    buffer += chunk;
    const lines = buffer.split("\n");
    buffer = lines.pop();
    for (const line of lines) if (line) child.events.push(JSON.parse(line));
  });
  child.stderr.on("data", (chunk) => (child.errors += chunk));
  return child;
}

export function writeBusConfig(file, root, services, { system = false } = {}) {
  writeFileSync(
    file,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${root}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${services}</servicedir>
${system ? "  <standard_session_servicedirs/>\n" : ""}  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
}

// A stand-in for the desktop's default browser: a desktop entry for http and https in the
// test's XDG folders whose program appends each address it gets to a file.
export function standInBrowser(d) {
  const opened = path.join(d.root, "browser-opened.txt");
  const program = path.join(d.root, "browser.sh");
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(program, 0o755);
  const applications = path.join(d.dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, "orvan-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Deneme Tarayıcısı\nExec=${program} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  writeFileSync(
    path.join(d.configHome, "mimeapps.list"),
    "[Default Applications]\n" +
      "x-scheme-handler/http=orvan-test-browser.desktop\n" +
      "x-scheme-handler/https=orvan-test-browser.desktop\n",
  );
  return () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);
}

export class Desktop {
  constructor() {
    this.root = mkdtempSync(path.join(tmpdir(), "orvan-e2e-"));
    this.home = path.join(this.root, "home");
    this.configHome = path.join(this.home, ".config");
    this.dataHome = path.join(this.home, ".local/share");
    this.runtime = path.join(this.root, "runtime");
    for (const dir of [this.home, this.configHome, this.dataHome, this.runtime]) {
      mkdirSync(dir, { recursive: true });
    }
    // The look the tests' colours are of: a user whose GTK prefers dark (the desktop's own
    // preference, where a test's portal tells one, comes first).
    mkdirSync(path.join(this.configHome, "gtk-3.0"), { recursive: true });
    writeFileSync(
      path.join(this.configHome, "gtk-3.0", "settings.ini"),
      "[Settings]\ngtk-application-prefer-dark-theme=1\n",
    );
    chmodSync(this.runtime, 0o700);
    this.children = [];
    this.demoPorts = [];
  }

  // `peer`: {notifications, bodyMarkup, watcher} puts a recording notification
  // server (that understands body markup with bodyMarkup) and/or
  // StatusNotifierWatcher on the session bus. `activatable`: bus names the bus
  // lists as activatable without anything behind them. `screen`: the X screen's size.
  static start({ demoPorts = [48160], peer = null, activatable = [], screen = "1600x1000" } = {}) {
    const desktop = new Desktop();
    return Desktop.assemble(
      desktop,
      async () => {
        await desktop.#startX(screen);
        await desktop.#startBus(activatable);
        await desktop.#startWindowManager();
      },
      { demoPorts, peer },
    );
  }

  // Brings `desktop` up: `startSession` (its display, bus and window manager), then the test
  // peer and the demo service; on a failure, whatever started is stopped again.
  static async assemble(desktop, startSession, { demoPorts, peer }) {
    try {
      await startSession();
      if (peer) await desktop.startPeer(peer);
      if (demoPorts.length) await desktop.startDemo(demoPorts);
    } catch (err) {
      await desktop.stop();
      throw err;
    }
    // Under the test runner, the desktop ends with the test that started it even when the test
    // fails before it registered its own clean-up; otherwise its processes would keep the test
    // file running until the runner's time limit. Stopping twice is harmless.
    if (process.env.NODE_TEST_CONTEXT) {
      const { after } = await import("node:test");
      after(() => desktop.stop());
    }
    return desktop;
  }

  #spawn(cmd, args, options = {}) {
    const child = spawn(cmd, args, { env: this.env(), ...options });
    child.exited = once(child, "exit").then(([code, signal]) => ({
      code,
      signal,
    }));
    this.children.push(child);
    return child;
  }

  async #startX(screen) {
    const xvfb = this.#spawn(
      "Xvfb",
      ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp"],
      {
        stdio: ["ignore", "ignore", "ignore", "pipe"],
      },
    );
    const display = await lineFrom(xvfb.stdio[3], /^\d+/, "Xvfb");
    this.display = `:${display}`;
  }

  // A session bus of its own configuration: the system's session configuration
  // would make every service installed on this machine activatable (a
  // notification daemon, say), and the tests must decide what is there.
  async #startBus(activatable) {
    const services = path.join(this.root, "dbus-services");
    mkdirSync(services);
    for (const name of activatable) {
      writeFileSync(
        path.join(services, `${name}.service`),
        `[D-BUS Service]\nName=${name}\nExec=/bin/false\n`,
      );
    }
    const config = path.join(this.root, "dbus-session.conf");
    writeBusConfig(config, this.root, services);
    const bus = this.#spawn(
      "dbus-daemon",
      [`--config-file=${config}`, "--nofork", "--print-address=1"],
      {
        stdio: ["ignore", "pipe", "ignore"],
      },
    );
    this.busAddress = await lineFrom(bus.stdout, /^unix:/, "dbus-daemon");
  }

  async #startWindowManager() {
    // openbox now and then exits at once on a display that has only just come up;
    // a second start then succeeds.
    let failure = "";
    for (let attempt = 0; attempt < 3; attempt++) {
      const wm = this.#spawn("openbox", ["--sm-disable"], { stdio: ["ignore", "ignore", "pipe"] });
      let errors = "";
      wm.stderr.on("data", (c) => (errors += c));
      const state = await waitFor(
        async () => {
          if (wm.exitCode !== null) return "exited";
          const check = await this.x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]);
          return check.includes("window id") ? "running" : null;
        },
        { what: "the window manager" },
      );
      if (state === "running") return;
      failure = `openbox exited with ${wm.exitCode}; stderr: ${errors}`;
    }
    throw new Error(failure);
  }

  // The test peer (see start); a later one appends to the same record. `portal`: a
  // screenshot portal that answers with this picture file; `portalResponse`: one that
  // answers with this response code and no picture, or ("error", "silent") refuses the call
  // with a D-Bus error or never answers it. `notifications`: true, or "silent" for a server
  // that holds the name and never answers.
  async startPeer({
    notifications = false,
    bodyMarkup = false,
    watcher = false,
    portal = null,
    portalResponse = null,
    fileManager = false,
    colorScheme = null,
  }) {
    this.peerRecord = path.join(this.root, "dbus-peer.jsonl");
    const args = [this.peerRecord];
    if (notifications)
      args.push(notifications === "silent" ? "--notifications-silent" : "--notifications");
    if (bodyMarkup) args.push("--body-markup");
    if (watcher) args.push("--watcher");
    if (fileManager) args.push("--file-manager");
    if (colorScheme !== null) args.push("--color-scheme", String(colorScheme));
    if (portal !== null) args.push("--portal", portal);
    if (portalResponse !== null) args.push("--portal-response", String(portalResponse));
    const peer = this.#spawn(DBUS_PEER, args, {
      stdio: ["ignore", "pipe", "inherit"],
    });
    await lineFrom(peer.stdout, /^ready$/, "dbus-peer");
    this.peer = peer;
    this.peerIsWatcher = watcher;
  }

  // Stops the test peer: its names leave the bus.
  async stopPeer() {
    this.peer?.kill("SIGTERM");
    await this.peer?.exited;
    this.peer = null;
    this.peerIsWatcher = false;
  }

  // Whether the running shell's last word about its tray icon is that a panel shows it (what
  // an earlier shell of this desktop said does not count).
  panelShowsTray() {
    const entries = this.logEntries();
    const started = entries.findLastIndex((l) => l.startsWith("başlatıldı "));
    const said = entries.slice(started + 1).filter((l) => l.startsWith("tepsi: "));
    return said.at(-1) === "tepsi: simge panelde";
  }

  // A panel for the shell's tray icon: unless one is there already, a test watcher that
  // reports a host, with a record of its own. Without a panel, closing minimises the window.
  async ensurePanel() {
    if (this.panelShowsTray()) return;
    if (!this.peerIsWatcher && !this.panel) {
      const panel = this.#spawn(DBUS_PEER, [path.join(this.root, "panel.jsonl"), "--watcher"], {
        stdio: ["ignore", "pipe", "inherit"],
      });
      await lineFrom(panel.stdout, /^ready$/, "dbus-peer");
      this.panel = panel;
    }
    await waitFor(() => this.panelShowsTray(), { what: "a panel showing the tray icon" });
  }

  // What the shell sent the test peer, oldest first.
  peerRecords(event = null) {
    if (!this.peerRecord || !existsSync(this.peerRecord)) return [];
    return readFileSync(this.peerRecord, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line))
      .filter((r) => event === null || r.event === event);
  }

  // A process that stops with the desktop (see stop), for desktops built on this one. Setting
  // `terminate` on it replaces the SIGTERM that stop sends first; SIGKILL still follows when it
  // does not end within 3 s.
  spawnChild(cmd, args, options = {}) {
    return this.#spawn(cmd, args, options);
  }

  // Another desktop program (a panel, a tray) for the length of the test.
  spawnTool(cmd, args) {
    return this.#spawn(cmd, args, { stdio: "ignore" });
  }

  // The shell's StatusNotifierItem, driven like a panel drives it.
  async trayItem() {
    const [registration] = await waitFor(
      () => {
        const found = this.peerRecords("register");
        return found.length ? found : null;
      },
      { what: "the tray's registration" },
    );
    return new TrayItem(this, registration.service);
  }

  // Quits `shell` through its tray menu's "Çıkış", as a user would (`tray`: its item, found when
  // not given), and answers its exit code.
  async quitFromTray(shell, tray = null) {
    const item = tray ?? (await this.trayItem());
    // Registration comes before the menu is exported; ask until the item is there.
    await waitFor(
      async () => {
        await item.click("Çıkış");
        return true;
      },
      { what: "the quit item" },
    );
    const { code } = await shell.exited;
    return code;
  }

  gdbus(args) {
    return this.x("gdbus", ["call", "--session", ...args]);
  }

  // The test notification server reports a click on notification `id` (action "default") or
  // one of its buttons, as the user's would.
  invokeNoticeAction(id, action) {
    return this.gdbus([
      "--dest",
      "org.freedesktop.Notifications",
      "--object-path",
      "/org/freedesktop/Notifications",
      "--method",
      "org.orvan.TestPeer.InvokeAction",
      String(id),
      action,
    ]);
  }

  // A method of the bus itself.
  busCall(method, ...args) {
    return this.gdbus([
      "--dest",
      "org.freedesktop.DBus",
      "--object-path",
      "/org/freedesktop/DBus",
      "--method",
      `org.freedesktop.DBus.${method}`,
      ...args,
    ]);
  }

  async activatableNames() {
    const out = await this.busCall("ListActivatableNames");
    return [...out.matchAll(/'([^']*)'/g)].map((m) => m[1]);
  }

  async hasName(name) {
    return (await this.busCall("NameHasOwner", name)).includes("true");
  }

  // `uid`: run it as that user (root only; null: as the tests run).
  async startDemo(ports, extra = [], { uid = null } = {}) {
    const args = [path.join(REPO, "tools/demo-service/server.mjs")];
    for (const port of ports) args.push("--port", String(port));
    let command = [process.execPath, ...args, ...extra];
    if (uid !== null)
      command = ["setpriv", `--reuid=${uid}`, `--regid=${uid}`, "--clear-groups", ...command];
    const demo = this.#spawn(command[0], command.slice(1), {
      cwd: "/",
      stdio: ["ignore", "pipe", "pipe"],
    });
    let printed = "";
    demo.stdout.on("data", (c) => (printed += c));
    await waitFor(() => ports.every((p) => printed.includes(`:${p}`)), {
      what: "the demo service",
    });
    this.demo = demo;
    this.demoPorts = ports;
    return demo;
  }

  async stopDemo() {
    if (!this.demo) return;
    this.demo.kill("SIGTERM");
    await this.demo.exited;
    this.demo = null;
  }

  env(extra = {}) {
    return {
      PATH: process.env.PATH,
      HOME: this.home,
      XDG_CONFIG_HOME: this.configHome,
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: path.join(this.home, ".cache"),
      XDG_RUNTIME_DIR: this.runtime,
      DISPLAY: this.display ?? "",
      DBUS_SESSION_BUS_ADDRESS: this.busAddress ?? "",
      NO_AT_BRIDGE: "1",
      LANG: "C.UTF-8",
      // A shell built with the asan preset reads its sanitizer options from here.
      ...Object.fromEntries(
        ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]
          .filter((name) => process.env[name] !== undefined)
          .map((name) => [name, process.env[name]]),
      ),
      ...extra,
    };
  }

  // Starts a copy of the shell; `args` after the program path. `program`: another copy of the
  // executable.
  launch(args = [], { cwd = this.home, env = {}, program = BINARY } = {}) {
    // A process group of its own, so that stopping it also stops its web processes.
    const child = this.#spawn(program, args, {
      cwd,
      env: this.env(env),
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    child.group = true;
    child.output = "";
    child.stdout.on("data", (c) => (child.output += c));
    child.stderr.on("data", (c) => (child.output += c));
    return child;
  }

  // Starts the shell (see launch) and answers it with its main window and its tray item, each
  // start registering the item anew; needs the peer's watcher.
  async launchWithTray(args = []) {
    const before = this.peerRecords("register").length;
    const shell = this.launch(args);
    const id = await this.waitForWindow("Orvan");
    const registration = await waitFor(() => this.peerRecords("register")[before], {
      what: "the tray's registration",
    });
    return { shell, id, tray: new TrayItem(this, registration.service) };
  }

  x(cmd, args) {
    return new Promise((resolve, reject) => {
      execFile(cmd, args, { env: this.env() }, (err, stdout, stderr) => {
        if (err && !(cmd === "xdotool" && err.code === 1))
          reject(new Error(`${cmd} ${args.join(" ")}: ${stderr || err}`));
        else resolve(stdout);
      });
    });
  }

  // Client windows whose title is exactly `title`; `visible` limits to mapped ones.
  async windows(title, { visible = false } = {}) {
    const args = ["search"];
    if (visible) args.push("--onlyvisible");
    args.push("--name", `^${title}$`);
    const out = await this.x("xdotool", args);
    return out.split("\n").filter(Boolean).map(Number);
  }

  async waitForWindow(title, { visible = true, timeout } = {}) {
    const [id] = await waitFor(
      async () => {
        const ids = await this.windows(title, { visible });
        return ids.length ? ids : null;
      },
      { what: `window "${title}"`, timeout },
    );
    return id;
  }

  async mapState(id) {
    const out = await this.x("xwininfo", ["-id", String(id)]);
    return /Map State: (\w+)/.exec(out)?.[1];
  }

  // The ICCCM state the window manager gives the window: "Normal", "Iconic" (minimised) or
  // none once the window is withdrawn (hidden).
  async wmState(id) {
    const out = await this.x("xprop", ["-id", String(id), "WM_STATE"]);
    return /window state: (\w+)/.exec(out)?.[1] ?? null;
  }

  async netState(id) {
    return this.x("xprop", ["-id", String(id), "_NET_WM_STATE"]);
  }

  async activeWindow() {
    const out = await this.x("xprop", ["-root", "_NET_ACTIVE_WINDOW"]);
    const hex = /window id # (0x[0-9a-f]+)/i.exec(out)?.[1];
    return hex ? Number.parseInt(hex, 16) : null;
  }

  // Asks the window manager to close the window, as the title bar's close button does.
  closeWindow(id) {
    return this.x("wmctrl", ["-i", "-c", `0x${id.toString(16)}`]);
  }

  // Closes the window with close_to_tray on and waits until it is hidden, with a panel
  // showing the tray icon (see ensurePanel). A window manager that is still busy with a freshly
  // mapped window may drop the request; asking again is harmless.
  async closeToTray(id) {
    await this.ensurePanel();
    await waitFor(
      async () => {
        if ((await this.mapState(id)) === "IsUnMapped") return true;
        await this.closeWindow(id);
        return false;
      },
      { what: "the window to hide", interval: 500 },
    );
  }

  async requests() {
    const res = await fetch(`http://127.0.0.1:${this.demoPorts[0]}/__demo/requests`);
    return res.json();
  }

  // The first request the demo service recorded with this method and path (path with query).
  waitForRequest(method, path, { timeout } = {}) {
    return waitFor(
      async () => (await this.requests()).find((r) => r.method === method && r.path === path),
      { what: `${method} ${path}`, timeout },
    );
  }

  async reports() {
    const res = await fetch(`http://127.0.0.1:${this.demoPorts[0]}/__demo/reports`);
    return res.json();
  }

  // Puts an item into the service's notification feed.
  async addFeedItem(item) {
    const res = await fetch(`http://127.0.0.1:${this.demoPorts[0]}/__demo/notifications`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(item),
    });
    if (res.status !== 200) throw new Error(`feed item refused: ${await res.text()}`);
  }

  // The single-instance lock file and socket.
  get instanceLock() {
    return path.join(this.runtime, "dev.orvan.desktop-sim");
  }

  get instanceSocket() {
    return path.join(this.runtime, "dev.orvan.desktop-siw");
  }

  // Lets other users into the runtime folder, which is otherwise the first thing
  // that keeps them from the shell's socket; `write` also lets them create files.
  openRuntime({ write = false } = {}) {
    chmodSync(this.root, 0o711);
    chmodSync(this.runtime, write ? 0o777 : 0o711);
  }

  // Runs tools/instance_peer.mjs with `args`, as user `uid` (null: as the tests
  // run) and, with `lock`, holding an flock on that file. Its JSON lines collect
  // in child.events. It runs from a copy in the test folder, which another user
  // can read once openRuntime has been called.
  instancePeer(args, { uid = null, lock = null } = {}) {
    const script = path.join(this.root, "instance_peer.mjs");
    if (!existsSync(script)) {
      copyFileSync(INSTANCE_PEER, script);
      chmodSync(script, 0o644);
    }
    let command = [process.execPath, script, ...args];
    if (lock) command = ["flock", "--exclusive", "--nonblock", lock, ...command];
    if (uid !== null)
      command = ["setpriv", `--reuid=${uid}`, `--regid=${uid}`, "--clear-groups", ...command];
    // flock starts the program as a child of its own: stop them as a group.
    const child = this.#spawn(command[0], command.slice(1), {
      cwd: "/",
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    child.group = true;
    collectJsonLines(child);
    return child;
  }

  get settingsFile() {
    return path.join(this.configHome, "dev.orvan.desktop", "settings.json");
  }

  get logFile() {
    return path.join(this.dataHome, "dev.orvan.desktop", "logs", "orvan.log");
  }

  writeSettings(record) {
    mkdirSync(path.dirname(this.settingsFile), { recursive: true });
    writeFileSync(
      this.settingsFile,
      typeof record === "string" ? record : JSON.stringify(record, null, 2),
    );
  }

  // Log entries without their time stamps.
  logEntries() {
    if (!existsSync(this.logFile)) return [];
    return readFileSync(this.logFile, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => line.replace(/^\d+ /, ""));
  }

  async screenshot(file, id = null) {
    await this.x("import", ["-window", id === null ? "root" : String(id), file]);
    return file;
  }

  // Count of pixels of exactly this colour ("#rrggbb") in a screenshot.
  async pixelsOfColour(file, colour) {
    const out = await this.x("convert", [
      file,
      "-fill",
      "black",
      "+opaque",
      colour,
      "-fill",
      "white",
      "-opaque",
      colour,
      "-format",
      "%[fx:mean*w*h]",
      "info:",
    ]);
    return Math.round(Number(out));
  }

  // The start page's failure text is drawn in its own colour (#ff8a80); waits
  // until it is on screen in window `id`.
  async waitForFailureBlock(id) {
    const shot = path.join(this.root, `window-${id}.png`);
    await waitFor(
      async () => (await this.pixelsOfColour(await this.screenshot(shot, id), "#ff8a80")) > 20,
      {
        what: "the start page's failure block",
      },
    );
  }

  async stop() {
    for (const child of [...this.children].reverse()) {
      const signal = (name) => {
        try {
          if (child.group) process.kill(-child.pid, name);
          else child.kill(name);
        } catch {
          // already gone
        }
      };
      if (child.exitCode === null && child.signalCode === null) {
        // A child may know a gentler way to end (see spawnChild).
        if (child.terminate) child.terminate();
        else signal("SIGTERM");
        const timer = setTimeout(() => signal("SIGKILL"), 3000);
        await child.exited;
        clearTimeout(timer);
      }
      // The shell's web processes may outlive it for a moment.
      if (child.group) signal("SIGKILL");
    }
    if (KEEP) return;
    try {
      rmSync(this.root, {
        recursive: true,
        force: true,
        maxRetries: 10,
        retryDelay: 200,
      });
    } catch (err) {
      console.warn(`could not remove ${this.root}: ${err.message}`);
    }
  }
}

const SNI = "org.kde.StatusNotifierItem";

export class TrayItem {
  constructor(desktop, service) {
    this.d = desktop;
    this.service = service;
  }

  #call(path, method, args = []) {
    return this.d.gdbus([
      "--dest",
      this.service,
      "--object-path",
      path,
      "--method",
      method,
      "--",
      ...args,
    ]);
  }

  property(name) {
    return this.#call("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", [SNI, name]);
  }

  async tooltip() {
    return /\('', \[.*\], '(.*?)', ''\)/.exec(await this.property("ToolTip"))?.[1];
  }

  call(method, ...args) {
    return this.#call("/StatusNotifierItem", `${SNI}.${method}`, args);
  }

  // The item's signals as the test watcher saw them, oldest first: {signal,
  // property, text}, where text is what the watcher read back on the signal.
  signals(name = null) {
    return this.d.peerRecords("signal").filter((r) => name === null || r.signal === name);
  }

  // Menu entries by dbusmenu id: { "1": "Orvan'yi Göster", … }.
  async menu() {
    const layout = await this.#call("/MenuBar", "com.canonical.dbusmenu.GetLayout", [
      "0",
      "-1",
      "[]",
    ]);
    const items = {};
    for (const m of layout.matchAll(/\((\d+), \{[^}]*'label': <"?'?(.*?)'?"?>/g))
      items[m[1]] = m[2];
    return items;
  }

  async click(label) {
    const entry = Object.entries(await this.menu()).find(([, l]) => l === label);
    if (!entry) throw new Error(`no menu item ${label}`);
    return this.#call("/MenuBar", "com.canonical.dbusmenu.Event", [
      entry[0],
      "clicked",
      "<int32 0>",
      "0",
    ]);
  }
}
