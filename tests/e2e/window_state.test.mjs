// Remembered window geometry on the real shell: the main window's size, place and maximised
// state survive a quit through the tray and a new start; a place no monitor shows any more and
// a malformed state file are handled. Observed from outside only (X geometry, the file, the log).
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { Desktop, waitFor } from "./harness.mjs";

// Xvfb's screen in the harness; openbox reserves nothing, so it is also the work area.
const SCREEN = { width: 1600, height: 1000 };
// What a window manager's frame may add on top and at the left of the client window.
const FRAME = 40;

const stateFile = (d) => path.join(d.configHome, "dev.orvan.desktop", ".window-state.json");

function writeState(d, text) {
  mkdirSync(path.dirname(stateFile(d)), { recursive: true });
  writeFileSync(stateFile(d), typeof text === "string" ? text : JSON.stringify(text, null, 2));
}

const readState = (d) => JSON.parse(readFileSync(stateFile(d), "utf8"));

// Starts the shell; its main window and its tray item (each start registers anew).
const launch = (d) => d.launchWithTray();

async function start(settings = {}) {
  const d = await Desktop.start({ peer: { watcher: true } });
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", ...settings });
  return d;
}

// The client window's place on the screen and its size.
async function geometry(d, id) {
  const out = await d.x("xdotool", ["getwindowgeometry", String(id)]);
  const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(out);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(out);
  return { x: Number(x), y: Number(y), width: Number(width), height: Number(height) };
}

// Waits until the window's geometry has stopped changing for a moment; that geometry.
async function settled(d, id) {
  let last = "";
  let since = Date.now();
  return waitFor(
    async () => {
      const now = await geometry(d, id);
      const text = JSON.stringify(now);
      if (text !== last) {
        last = text;
        since = Date.now();
        return null;
      }
      return Date.now() - since >= 600 ? now : null;
    },
    { what: "the window to settle", interval: 150 },
  );
}

async function quit(d, shell, tray) {
  assert.equal(await d.quitFromTray(shell, tray), 0, shell.output);
}

// Asks the window manager about window `id`, as a user's moves, resizes and maximise button do.
const wmctrl = (d, id, ...args) => d.x("wmctrl", ["-i", "-r", `0x${id.toString(16)}`, ...args]);

const isMaximized = async (d, id) => {
  const state = await d.netState(id);
  return (
    state.includes("_NET_WM_STATE_MAXIMIZED_VERT") && state.includes("_NET_WM_STATE_MAXIMIZED_HORZ")
  );
};

test("a moved and resized main window comes back where it was; the file holds only main", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  assert.equal(existsSync(stateFile(d)), false);

  let { shell, id, tray } = await launch(d);
  const first = await settled(d, id);
  // A first start: the created size, centred.
  assert.deepEqual([first.width, first.height], [1200, 820]);
  assert.ok(Math.abs(first.x - (SCREEN.width - 1200) / 2) <= FRAME, JSON.stringify(first));

  await wmctrl(d, id, "-e", "0,60,50,1000,700");
  await waitFor(async () => (await geometry(d, id)).width === 1000, { what: "the resize" });
  const moved = await settled(d, id);
  assert.deepEqual([moved.width, moved.height], [1000, 700]);
  assert.ok(
    Math.abs(moved.x - 60) <= FRAME && Math.abs(moved.y - 50) <= FRAME,
    JSON.stringify(moved),
  );

  // The palette and the settings window open too, but are never written down.
  await tray.click("Hızlı Sor");
  await d.waitForWindow("Orvan — Hızlı Sor");
  await tray.click("Ayarlar…");
  await d.waitForWindow("Orvan Ayarları");
  await quit(d, shell, tray);

  const saved = readState(d);
  assert.deepEqual(Object.keys(saved), ["main"]);
  assert.deepEqual(Object.keys(saved.main), [
    "width",
    "height",
    "x",
    "y",
    "prev_x",
    "prev_y",
    "maximized",
    "visible",
    "decorated",
    "fullscreen",
  ]);
  assert.deepEqual(
    { ...saved.main, prev_x: 0, prev_y: 0 },
    {
      width: 1000,
      height: 700,
      x: saved.main.x,
      y: saved.main.y,
      prev_x: 0,
      prev_y: 0,
      maximized: false,
      visible: true,
      decorated: true,
      fullscreen: false,
    },
  );
  assert.ok(
    Math.abs(saved.main.x - 60) <= FRAME && Math.abs(saved.main.y - 50) <= FRAME,
    JSON.stringify(saved.main),
  );
  assert.match(readFileSync(stateFile(d), "utf8"), /^\{\n  "main": \{\n    "width": 1000,\n/);

  ({ shell, id, tray } = await launch(d));
  const back = await waitFor(
    async () => {
      const g = await settled(d, id);
      return g.x === moved.x && g.y === moved.y ? g : null;
    },
    { what: "the window at its old place" },
  );
  assert.deepEqual(back, moved);
  await quit(d, shell, tray);
  assert.deepEqual(readState(d).main, saved.main, "an unmoved window is saved unchanged");
});

test("maximised survives a restart and un-maximising returns to the normal size and place", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  let { shell, id, tray } = await launch(d);
  await settled(d, id);
  await wmctrl(d, id, "-e", "0,100,80,950,640");
  await waitFor(async () => (await geometry(d, id)).width === 950, { what: "the resize" });
  const normal = await settled(d, id);
  await wmctrl(d, id, "-b", "add,maximized_vert,maximized_horz");
  await waitFor(() => isMaximized(d, id), { what: "maximised" });
  await settled(d, id);
  await quit(d, shell, tray);
  const saved = readState(d).main;
  assert.equal(saved.maximized, true);
  assert.deepEqual([saved.width, saved.height], [950, 640], "the normal size is kept");

  ({ shell, id, tray } = await launch(d));
  await waitFor(() => isMaximized(d, id), { what: "maximised after the restart" });
  const maximized = await settled(d, id);
  assert.ok(maximized.width > 1500, JSON.stringify(maximized));

  await wmctrl(d, id, "-b", "remove,maximized_vert,maximized_horz");
  await waitFor(async () => !(await isMaximized(d, id)), { what: "un-maximised" });
  const restored = await waitFor(
    async () => {
      const g = await settled(d, id);
      return g.width === 950 ? g : null;
    },
    { what: "the normal size" },
  );
  assert.deepEqual(restored, normal);
  await quit(d, shell, tray);
  assert.equal(readState(d).main.maximized, false);
});

test("a window hidden to the tray is saved as not visible at its place, and opens shown", async (t) => {
  const d = await start({ close_to_tray: true });
  t.after(() => d.stop());
  let { shell, id, tray } = await launch(d);
  await settled(d, id);
  await wmctrl(d, id, "-e", "0,70,60,1000,700");
  await waitFor(async () => (await geometry(d, id)).width === 1000, { what: "the resize" });
  const shown = await settled(d, id);
  await d.closeToTray(id);
  await quit(d, shell, tray);
  const saved = readState(d).main;
  assert.equal(saved.visible, false);
  assert.deepEqual([saved.width, saved.height], [1000, 700]);
  assert.ok(
    Math.abs(saved.x - 70) <= FRAME && Math.abs(saved.y - 60) <= FRAME,
    JSON.stringify(saved),
  );

  ({ shell, id, tray } = await launch(d));
  assert.equal(await d.mapState(id), "IsViewable");
  await waitFor(
    async () => {
      const g = await settled(d, id);
      return g.x === shown.x && g.y === shown.y && g.width === 1000 ? g : null;
    },
    { what: "the window at its old place" },
  );
  await quit(d, shell, tray);
});

test("a place no monitor shows is brought back onto the screen with the saved size", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  writeState(d, {
    main: {
      width: 1000,
      height: 700,
      x: 5000,
      y: 4000,
      prev_x: 4990,
      prev_y: 3990,
      maximized: false,
      visible: true,
      decorated: true,
      fullscreen: false,
    },
  });
  const { shell, id, tray } = await launch(d);
  const g = await waitFor(
    async () => {
      const now = await settled(d, id);
      return now.width === 1000 ? now : null;
    },
    { what: "the saved size" },
  );
  assert.equal(g.height, 700);
  // Centred on the screen, up to the frame.
  assert.ok(Math.abs(g.x - (SCREEN.width - 1000) / 2) <= FRAME, JSON.stringify(g));
  assert.ok(Math.abs(g.y - (SCREEN.height - 700) / 2) <= FRAME, JSON.stringify(g));
  await quit(d, shell, tray);
  const saved = readState(d).main;
  assert.ok(
    saved.x >= 0 && saved.x < SCREEN.width && saved.y >= 0 && saved.y < SCREEN.height,
    JSON.stringify(saved),
  );
});

test("a malformed file is logged, the window opens as created, and exit keeps it aside and writes a sound file", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  const bad = '{"main": {"width": NaN, "height": 1e999}}';
  writeState(d, bad);
  const { shell, id, tray } = await launch(d);
  const g = await settled(d, id);
  assert.deepEqual([g.width, g.height], [1200, 820]);
  await waitFor(() => d.logEntries().some((l) => l.startsWith("pencere durumu okunamadı: ")), {
    what: "the log entry",
  });
  assert.equal(d.logEntries().filter((l) => l.startsWith("pencere durumu")).length, 1);
  assert.equal(readFileSync(stateFile(d), "utf8"), bad, "left alone while running");
  await quit(d, shell, tray);
  const saved = readState(d);
  assert.deepEqual([saved.main.width, saved.main.height], [1200, 820]);
  assert.equal(readFileSync(`${stateFile(d)}.bad`, "utf8"), bad, "kept aside before the write");
});
