// The shell as a native Wayland client of a real, headless KWin: the service page in its main
// window, the window state a compositor that tells no window positions leaves behind, a
// desktop whose tray comes and goes, and the palette as an overlay.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { waitFor } from "./harness.mjs";
import { KWinDesktop, LAUNCHER, SCREEN, kwinInstalled } from "./kwin.mjs";

const logged = (d, entry) => d.logEntries().filter((l) => l === entry).length;

const BRIDGE_READY = "web: köprü hazır / composer=main";

// Entries that tell of something that failed. `expected`: lines that a test brings about.
const failures = (d, expected = []) =>
  d
    .logEntries()
    .filter((l) => /HATA|hata|okunamadı|çalışmadı|sonlandı|ÇÖZÜMLENEMEDİ|kullanılamıyor/.test(l))
    .filter((l) => !expected.includes(l));

// The default shortcuts as the portal puts them in force.
const BOUND = [
  "kısayol kayıtlı: CmdOrCtrl+Shift+E (masaüstünde Ctrl+Shift+E)",
  "kısayol kayıtlı: CmdOrCtrl+Shift+Space (masaüstünde Ctrl+Shift+Space)",
  "kısayol kayıtlı: CmdOrCtrl+Shift+S (masaüstünde Ctrl+Shift+S)",
];

const stateFile = (d) => path.join(d.configHome, "dev.orvan.desktop", ".window-state.json");

async function start(t, options = {}) {
  if (!kwinInstalled()) {
    t.skip("kwin_wayland is not installed");
    return null;
  }
  const d = await KWinDesktop.start(options);
  t.after(() => d.stop());
  // No update check: its failure to reach the service would read as a failure here.
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  return d;
}

// Quits the shell through its tray menu, as a user would, and waits for its end.
async function quit(d, shell) {
  assert.equal(await d.quitFromTray(shell), 0, shell.output);
}

// The main window, once it is out of the minimised state and has the keyboard.
const shownAndActive = (d) =>
  waitFor(
    async () => {
      const w = await d.waitForToplevel("Orvan");
      return !w.minimized && w.active ? w : null;
    },
    { what: "the window shown and active" },
  );

const waitForPage = (d) =>
  waitFor(() => logged(d, BRIDGE_READY) === 1, { what: "the bridge on the service page" });

function writeState(d, main) {
  const record = {
    main: {
      prev_x: main.x,
      prev_y: main.y,
      maximized: false,
      visible: true,
      decorated: true,
      fullscreen: false,
      ...main,
    },
  };
  mkdirSync(path.dirname(stateFile(d)), { recursive: true });
  // On one line: the shell writes it out indented, so a rewrite at exit shows.
  writeFileSync(stateFile(d), JSON.stringify(record));
  return record;
}

const readState = (d) => readFileSync(stateFile(d), "utf8");

// The unique bus name of the connection that process `pid` holds.
async function busNameOf(d, pid) {
  const bus = ["--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus"];
  const names = (await d.gdbus([...bus, "--method", "org.freedesktop.DBus.ListNames"])).match(
    /:\d+\.\d+/g,
  );
  for (const name of names) {
    const owner = await d
      .gdbus([...bus, "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name])
      .catch(() => "");
    if (new RegExp(`^\\(uint32 ${pid},\\)`).test(owner.trim())) return name;
  }
  throw new Error(`no bus connection of process ${pid}`);
}

test("the shell starts natively on Wayland and its main window shows the service page", async (t) => {
  const d = await start(t);
  if (!d) return;
  const shell = d.launch();
  await waitForPage(d);
  const window = await d.waitForToplevel("Orvan");
  assert.equal(window.wayland, true, "a Wayland client, not one on Xwayland");
  assert.equal(window.pid, shell.pid);
  // A first start (no saved size) fits the screen, smaller than the 1200×820 default here.
  assert.ok(
    window.surface.width <= SCREEN.width && window.surface.height <= SCREEN.height,
    JSON.stringify(window.surface),
  );
  // The empty workspace is a single colour; the page in the window brings more.
  const shot = path.join(d.root, "workspace.ppm");
  await waitFor(async () => (await d.colours(await d.screenshot(shot))) > 1, {
    what: "the window on the screen",
  });
  assert.equal(shell.exitCode, null, shell.output);
  assert.deepEqual(failures(d), []);
});

test("on Wayland the saved size comes back and the saved position is kept, not invented", async (t) => {
  const d = await start(t, { peer: { watcher: true } });
  if (!d) return;
  const written = writeState(d, { width: 900, height: 640, x: 300, y: 200, prev_x: 290 });

  const shell = d.launch();
  await waitForPage(d);
  const window = await waitFor(
    async () => {
      const w = await d.waitForToplevel("Orvan");
      return w.surface.width === 900 && w.surface.height === 640 ? w : null;
    },
    { what: "the saved size on the compositor" },
  );
  assert.equal(window.wayland, true);
  await quit(d, shell);

  const text = readState(d);
  assert.match(text, /^\{\n  "main": \{\n    "width": 900,\n/, "written anew at exit");
  assert.deepEqual(JSON.parse(text), written);
  assert.deepEqual(failures(d), []);
});

test("on Wayland a size larger than the screen is cut to it, and what the compositor gave is saved", async (t) => {
  const d = await start(t, { peer: { watcher: true } });
  if (!d) return;
  writeState(d, { width: 2400, height: 1600, x: 300, y: 200 });

  const shell = d.launch();
  await waitForPage(d);
  const window = await waitFor(
    async () => {
      const w = await d.waitForToplevel("Orvan");
      return w.surface.width <= SCREEN.width && w.surface.height <= SCREEN.height ? w : null;
    },
    { what: "a window within the screen" },
  );
  await quit(d, shell);

  const saved = JSON.parse(readState(d)).main;
  assert.deepEqual([saved.width, saved.height], [window.surface.width, window.surface.height]);
  assert.deepEqual(
    [saved.x, saved.y, saved.prev_x, saved.prev_y],
    [300, 200, 300, 200],
    "the place from the file stays",
  );
  assert.deepEqual(failures(d), []);
});

test("a second start on Wayland brings the minimised main window forward", async (t) => {
  const d = await start(t);
  if (!d) return;
  const shell = d.launch();
  await waitForPage(d);
  await d.waitForToplevel("Orvan");
  assert.equal(await d.minimize("Orvan"), 1);
  await waitFor(async () => (await d.waitForToplevel("Orvan")).minimized, {
    what: "the window minimised",
  });

  const second = d.launch();
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
  const window = await shownAndActive(d);
  assert.equal(window.pid, shell.pid, "the first shell's window, no new one");
  assert.equal(shell.exitCode, null);
  assert.equal(logged(d, "ikinci başlatma: 0 argüman"), 1);
  assert.deepEqual(failures(d), []);
});

// KWin 5.27 weighs no focus stealing prevention level here (0 to 4 behave the same on
// Wayland): it grants a token only to the active window's surface, so a shell in the background
// that asks for one of its own gets a refusal, and its activation only demands attention. The
// level is at its strictest anyway, so that a KWin that did weigh it refuses what it can.
test("on Wayland a second start from a launcher brings the minimised main window forward with the launcher's token, and without one it only demands attention", async (t) => {
  const d = await start(t, { focusStealing: 4 });
  if (!d) return;
  const shell = d.launch();
  await waitForPage(d);
  await d.waitForToplevel("Orvan");
  assert.equal(await d.minimize("Orvan"), 1);
  await waitFor(async () => (await d.waitForToplevel("Orvan")).minimized, {
    what: "the window minimised",
  });
  const refused = async (what) => {
    const window = await waitFor(
      async () => {
        const w = await d.waitForToplevel("Orvan");
        return w.demandsAttention ? w : null;
      },
      { what: `KWin's answer to ${what}` },
    );
    assert.equal(window.active, false, what);
    assert.equal(window.minimized, true, what);
    assert.equal(
      (await d.waitForToplevel(LAUNCHER)).active,
      true,
      "the launcher keeps the keyboard",
    );
  };

  // With the launcher's window active, a start from it without a token, and then a plain start,
  // ask for the shell's window.
  const holder = await d.launchThrough([], { token: false, hold: true });
  assert.equal(holder.status, 0, holder.output);
  assert.equal(holder.token, null);
  await refused("a start without a token from the launcher");
  assert.equal(
    await d.runScript(`
      const found = workspace.clientList().filter((w) => w.caption === "Orvan");
      for (const w of found) w.demandsAttention = false;
      return found.filter((w) => !w.demandsAttention).length;`),
    1,
  );
  const plain = d.launch();
  assert.equal((await plain.exited).code, 0, plain.output);
  await refused("a plain start");
  holder.release();
  assert.equal((await holder.exited).code, 0, holder.output);

  const launcher = await d.launchThrough([], { key: true });
  assert.equal(launcher.status, 0, launcher.output);
  assert.match(launcher.token ?? "", /^kwin-\d+$/, "a token KWin granted to the launcher");
  const window = await shownAndActive(d);
  assert.equal(window.pid, shell.pid, "the first shell's window, no new one");
  assert.equal(window.demandsAttention, false);
  assert.equal(shell.exitCode, null);
  assert.equal(logged(d, "ikinci başlatma: 0 argüman"), 3, "the token counts as no argument");
  assert.deepEqual(failures(d), []);
});

test("on Wayland a second start from a launcher whose window is active activates the main window behind it only with the launcher's token", async (t) => {
  const d = await start(t, { focusStealing: 4 });
  if (!d) return;
  const shell = d.launch();
  await waitForPage(d);
  await waitFor(async () => (await d.waitForToplevel("Orvan")).active, {
    what: "the window active",
  });

  const holder = await d.launchThrough([], { token: false, hold: true });
  assert.equal(holder.status, 0, holder.output);
  const behind = await waitFor(
    async () => {
      const w = await d.waitForToplevel("Orvan");
      return w.demandsAttention ? w : null;
    },
    { what: "KWin's answer to a start without a token" },
  );
  assert.equal(behind.active, false);
  assert.equal(behind.minimized, false);
  assert.equal((await d.waitForToplevel(LAUNCHER)).active, true, "the launcher keeps the keyboard");

  // A second launcher, held as well: only the token can give the shell the keyboard, not the
  // launcher's window going away.
  const launcher = await d.launchThrough([], { hold: true });
  assert.equal(launcher.status, 0, launcher.output);
  await waitFor(
    async () => {
      const w = await d.waitForToplevel("Orvan");
      return w.active && !w.demandsAttention ? w : null;
    },
    { what: "the window active with the launcher's token" },
  );
  assert.equal(
    (await d.toplevels()).filter((w) => w.caption === LAUNCHER && w.active).length,
    0,
    "no launcher keeps the keyboard",
  );
  assert.equal(shell.exitCode, null);
  assert.deepEqual(failures(d), []);
});

test("on Wayland without a panel closing minimises the main window; with one it goes to the tray", async (t) => {
  const d = await start(t);
  if (!d) return;
  const shell = d.launch();
  await waitForPage(d);
  await d.waitForToplevel("Orvan");

  // No watcher on this bus and no XEmbed on Wayland: hidden, the window would be lost.
  assert.equal(await d.closeWindow("Orvan"), 1);
  await waitFor(async () => (await d.waitForToplevel("Orvan")).minimized, {
    what: "the window minimised",
  });
  assert.equal(shell.exitCode, null, "still running");

  await d.startPeer({ watcher: true });
  await waitFor(() => d.panelShowsTray(), { what: "the icon in the new panel" });
  const second = d.launch();
  assert.equal((await second.exited).code, 0, second.output);
  await waitFor(async () => !(await d.waitForToplevel("Orvan")).minimized, {
    what: "the window back",
  });
  assert.equal(await d.closeWindow("Orvan"), 1);
  await waitFor(async () => !(await d.toplevels()).some((w) => w.caption === "Orvan"), {
    what: "the window hidden in the tray",
  });
  assert.equal(shell.exitCode, null, "still running");
  assert.deepEqual(failures(d), []);
});

test("on Wayland the tools that read only the X server's screen are never asked", async (t) => {
  const d = await start(t, { portal: false });
  if (!d) return;
  // Stand-ins on the shell's only PATH: under Xwayland they would hand over a black screen.
  const bin = path.join(d.root, "bin");
  mkdirSync(bin);
  const ran = (name) => path.join(d.root, `${name}.ran`);
  for (const name of ["maim", "scrot"]) {
    writeFileSync(path.join(bin, name), `#!/bin/sh\ntouch "${ran(name)}"\nexit 1\n`, {
      mode: 0o755,
    });
  }
  d.launch([], { env: { PATH: bin } });
  await waitForPage(d);

  const second = d.launch(["orvan://screenshot"], { env: { PATH: bin } });
  assert.equal((await second.exited).code, 0, second.output);
  const noTool =
    "ekran görüntüsü: Ekran görüntüsü alınamadı: ekran görüntüsü aracı bulunamadı " +
    "(gnome-screenshot, spectacle veya flameshot kurun).";
  await waitFor(() => logged(d, noTool) === 1, { what: "the missing tool's log line" });
  assert.equal(existsSync(ran("maim")), false, "maim was run");
  assert.equal(existsSync(ran("scrot")), false, "scrot was run");
});

test("on Wayland a screenshot asks the desktop portal first, interactively, and its picture reaches the chat", async (t) => {
  // The desktop's own portal stays out; the test's stands on the bus in its place.
  const d = await start(t, { portal: false });
  if (!d) return;
  const file = path.join(d.root, "portal.png");
  execFileSync("convert", ["-size", "64x48", "gradient:#2060c0-#f0a020", `png:${file}`]);
  await d.startPeer({ portal: file });
  // A tool that would take the picture too: it must not be asked.
  const bin = path.join(d.root, "bin");
  mkdirSync(bin);
  const ran = path.join(d.root, "spectacle.ran");
  writeFileSync(path.join(bin, "spectacle"), `#!/bin/sh\ntouch "${ran}"\nexit 1\n`, {
    mode: 0o755,
  });
  d.writeSettings({ server_url: "http://127.0.0.1:48160/studio", auto_update: false });
  d.launch([], { env: { PATH: bin } });
  await waitFor(() => logged(d, "web: köprü hazır /studio composer=studio") === 1, {
    what: "the bridge on Studio",
  });

  const second = d.launch(["orvan://screenshot"], { env: { PATH: bin } });
  assert.equal((await second.exited).code, 0, second.output);
  const bytes = readFileSync(file);
  const sha256 = createHash("sha256").update(bytes).digest("hex");
  const upload = await waitFor(
    async () => {
      const res = await fetch("http://127.0.0.1:48160/__demo/uploads");
      const [found] = await res.json();
      return found ?? null;
    },
    { what: "the picture uploaded to the chat" },
  );
  assert.equal(upload.sha256, sha256);
  assert.equal(upload.session, "demo-studio");
  const requests = d.peerRecords("screenshot");
  assert.equal(requests.length, 1);
  assert.equal(requests[0].interactive, true, "the user is always asked");
  assert.equal(existsSync(ran), false, "the tool was run");
  const refused = failures(d).filter((l) => l.startsWith("genel kısayollar kullanılamıyor: "));
  assert.deepEqual(failures(d, refused), []);
});

// The KDE portal's screenshot dialog, as KWin names it.
const SCREENSHOT_DIALOG = "Request screenshot — Portal";

const uploads = async () => (await fetch("http://127.0.0.1:48160/__demo/uploads")).json();

test("on KDE a screenshot asks through the desktop portal's own dialog, and the picture the user takes there reaches the chat", async (t) => {
  const d = await start(t);
  if (!d) return;
  // The KDE portal saves the picture there, and answers as if the user had cancelled when it
  // cannot.
  const pictures = path.join(d.home, "Pictures");
  mkdirSync(pictures);
  d.writeSettings({ server_url: "http://127.0.0.1:48160/studio", auto_update: false });
  const shell = d.launch();
  await waitFor(() => logged(d, "web: köprü hazır /studio composer=studio") === 1, {
    what: "the bridge on Studio",
  });
  await waitFor(() => BOUND.every((line) => logged(d, line) === 1), {
    what: "the shortcuts bound by the portal",
  });
  await d.waitForToplevel("Orvan");

  await d.pressKeys("ctrl+shift+s");
  const dialog = await waitFor(
    async () => {
      const found = (await d.toplevels()).find((w) => w.caption === SCREENSHOT_DIALOG);
      return found?.active ? found : null;
    },
    { what: "the portal's dialog with the keyboard" },
  ).catch((err) => {
    // Most often a QML module the dialog imports is missing: the portal says which.
    const said = d
      .kwinOutput()
      .split("\n")
      .filter((l) => /qrc:|is not installed|kf\.package/.test(l) && !l.startsWith("aurorae"));
    throw new Error(`${err.message}\n${said.join("\n")}`);
  });
  assert.equal(dialog.wayland, true);
  assert.notEqual(dialog.pid, shell.pid, "the portal's window, not one of the shell");
  const shot = path.join(d.root, "screen.ppm");
  await waitFor(async () => (await d.colours(await d.screenshot(shot), dialog.surface)) > 1, {
    what: "the dialog drawn",
  });

  // As the user does it with the keyboard: Tab through Area, Delay and the pointer's box to
  // Take (Save waits for a picture), Space on it, then Enter for Save.
  await d.pressKeys("tab", "tab", "tab", "tab");
  const asked = await d.screenshot(path.join(d.root, "asked.ppm"));
  assert.deepEqual(await uploads(), [], "uploaded before the user took the picture");
  assert.deepEqual(readdirSync(pictures), [], "taken before the user took it");
  await d.pressKeys("space");
  // The picture's preview appears in the dialog.
  await waitFor(async () => (await d.differingPixels(asked, await d.screenshot(shot))) > 1000, {
    what: "the preview in the dialog",
  });
  await d.pressKeys("enter");

  const [upload] = await waitFor(async () => ((await uploads()).length ? uploads() : null), {
    what: "the picture uploaded to the chat",
  });
  assert.ok(!(await d.toplevels()).some((w) => w.caption === SCREENSHOT_DIALOG), "dialog closed");
  const saved = readdirSync(pictures);
  assert.equal(saved.length, 1, JSON.stringify(saved));
  const picture = path.join(pictures, saved[0]);
  const bytes = readFileSync(picture);
  assert.equal(upload.sha256, createHash("sha256").update(bytes).digest("hex"));
  assert.equal(upload.type, "image/png");
  assert.equal(upload.session, "demo-studio");
  assert.equal((await uploads()).length, 1);

  // The picture is the screen as the user saw it when taking it, dialog and all: apart from
  // the pointer and the focus frame on Take, it is what KWin showed then; without the dialog
  // the screen differs from it wherever the dialog was.
  assert.ok((await d.differingPixels(picture, asked)) < 3000, "the screen the user saw");
  const after = await d.screenshot(path.join(d.root, "after.ppm"));
  const area = dialog.surface.width * dialog.surface.height;
  assert.ok((await d.differingPixels(picture, after)) > area / 2, "the dialog in the picture");
  const captures = d.logEntries().filter((l) => l.startsWith("ekran görüntüsü: "));
  assert.equal(captures.length, 1, captures.join("\n"));
  assert.match(captures[0], /^ekran görüntüsü: \d+ bayt$/);
  assert.deepEqual(failures(d), []);
});

test("on KDE the global shortcuts are bound through the portal and the settings page shows their keys", async (t) => {
  const d = await start(t);
  if (!d) return;
  const shell = d.launch();
  await waitForPage(d);
  await waitFor(() => BOUND.every((line) => logged(d, line) === 1), {
    what: "the three shortcuts bound by the portal",
  });
  await d.waitForToplevel("Orvan");

  // Any program on the bus can emit the portal's Activated, well-typed and naming the shell's
  // session by its predictable path: only the portal's own counts.
  const session = `/org/freedesktop/portal/desktop/session/${(await busNameOf(d, shell.pid))
    .slice(1)
    .replace(/\./g, "_")}/orvan_desktop`;
  const forge = (signal, ...args) =>
    d.x("gdbus", [
      "emit",
      "--session",
      "--object-path",
      "/org/freedesktop/portal/desktop",
      "--signal",
      `org.freedesktop.portal.GlobalShortcuts.${signal}`,
      `objectpath '${session}'`,
      ...args,
    ]);
  await forge("Activated", "'toggle'", "uint64 0", "@a{sv} {}");
  await forge(
    "ShortcutsChanged",
    "@a(sa{sv}) [('toggle', {'trigger_description': <'Ctrl+Alt+Q'>})]",
  );
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.ok(
    (await d.toplevels()).some((w) => w.caption === "Orvan"),
    "a stranger's Activated hid the main window",
  );
  assert.deepEqual(
    d.logEntries().filter((l) => l.startsWith("kısayol masaüstünde değişti")),
    [],
    "a stranger's ShortcutsChanged was taken for the desktop's",
  );

  // The keys, pressed where the desktop's shortcuts see them, do the actions.
  await d.pressKeys("ctrl+shift+e");
  await waitFor(async () => !(await d.toplevels()).some((w) => w.caption === "Orvan"), {
    what: "the main window hidden by its shortcut",
  });
  await d.pressKeys("ctrl+shift+e");
  await d.waitForToplevel("Orvan");
  await d.pressKeys("ctrl+shift+space");
  await waitFor(async () => (await d.layerSurfaces(shell.pid)).length === 1, {
    what: "the palette shown by its shortcut",
  });

  const settings = d.launch(["orvan://settings"]);
  assert.equal((await settings.exited).code, 0, settings.output);
  await waitFor(
    () =>
      logged(
        d,
        "web: ayarlar: kısayollar masaüstünde: Ctrl+Shift+E, Ctrl+Shift+Space, Ctrl+Shift+S",
      ) === 1,
    { what: "the desktop's keys on the settings page" },
  );
  assert.deepEqual(failures(d), []);
});

test("on Wayland without the portal the settings page lists the commands to bind by hand", async (t) => {
  const d = await start(t, { portal: false });
  if (!d) return;
  d.launch();
  await waitForPage(d);
  const refused =
    "genel kısayollar kullanılamıyor: the display is not an X11 display (Wayland session?); masaüstü portalı yok";
  await waitFor(() => logged(d, refused) === 1, { what: "no shortcut service" });
  const settings = d.launch(["orvan://settings"]);
  assert.equal((await settings.exited).code, 0, settings.output);
  await waitFor(() => logged(d, "web: ayarlar: genel kısayol yok") === 1, {
    what: "the commands on the settings page",
  });
  assert.deepEqual(failures(d, [refused]), []);
});

test("on Wayland the palette is an overlay centred on the screen, drawn at every showing", async (t) => {
  const d = await start(t);
  if (!d) return;
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  const shell = d.launch();
  await waitForPage(d);
  await d.waitForToplevel("Orvan");
  // Only the empty workspace, one colour, behind the palette.
  assert.equal(await d.minimize("Orvan"), 1);
  await waitFor(async () => (await d.waitForToplevel("Orvan")).minimized, {
    what: "the window minimised",
  });

  // The link through the running shell and the global shortcut show or hide the same palette;
  // Escape reaches it only when it has the keyboard.
  const link = async () => {
    const second = d.launch(["orvan://quick"]);
    assert.equal((await second.exited).code, 0, second.output);
  };
  const shortcut = () => d.pressKeys("ctrl+shift+space");
  const escape = () => d.pressKeys("esc");
  await waitFor(() => BOUND.every((line) => logged(d, line) === 1), {
    what: "the shortcuts bound by the portal",
  });
  const shot = path.join(d.root, "palette.ppm");
  const rounds = [
    [link, escape],
    [shortcut, link],
    [link, shortcut],
  ];
  for (const [round, [show, hide]] of rounds.entries()) {
    const showing = round + 1;
    await show();
    // The page fits the height to its content, below the 420 it starts with.
    const { active, surface } = await waitFor(
      async () => {
        const [found] = await d.layerSurfaces(shell.pid);
        return found?.surface.height < 420 ? found : null;
      },
      { what: `the palette as a layer surface, showing ${showing}` },
    );
    assert.equal(active, true, "it has the keyboard");
    assert.equal(surface.width, 720);
    assert.equal(surface.x, (SCREEN.width - surface.width) / 2);
    assert.ok(
      Math.abs(surface.y - (SCREEN.height - surface.height) / 2) <= 0.5,
      JSON.stringify(surface),
    );
    assert.ok(
      !(await d.toplevels()).some((w) => w.caption === "Orvan — Hızlı Sor"),
      "no toplevel window for the palette",
    );
    // Drawn: its card brings colours where the workspace has one.
    await waitFor(async () => (await d.colours(await d.screenshot(shot), surface)) > 1, {
      what: `the palette drawn, showing ${showing}`,
    });

    await hide();
    await waitFor(async () => (await d.layerSurfaces(shell.pid)).length === 0, {
      what: `the palette hidden after showing ${showing}`,
    });
    await waitFor(async () => (await d.colours(await d.screenshot(shot), surface)) === 1, {
      what: `the palette gone from the screen after showing ${showing}`,
    });
  }
  assert.equal(logged(d, "web: palet: hazır"), 1, "one page, kept between showings");
  // Every show and hide but Escape's, which the page does itself.
  assert.equal(logged(d, "hızlı sor paleti"), 5);
  assert.equal(shell.exitCode, null, shell.output);
  assert.deepEqual(failures(d), []);
});
