// The main window's browser keys on the real shell against the demo service's long page: zoom
// kept per origin across starts, the find bar, the history keys, reload, print and full screen.
// Pressed through XTest, observed from outside: the page's reports (its viewport's CSS width, its
// selection, the keys it sees), the zoom and window-state files, the log, X properties.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { Desktop, waitFor, sleep } from "./harness.mjs";

const ORIGIN = "http://127.0.0.1:48160";
const PAGE = `${ORIGIN}/__demo/browse`;
// Keys the page sees when only a modifier is down: not typing.
const MODIFIERS = ["Control", "Shift", "Alt"];

const zoomFile = (d) => path.join(d.configHome, "dev.orvan.desktop", "zoom.json");
const stateFile = (d) => path.join(d.configHome, "dev.orvan.desktop", ".window-state.json");
const readZoom = (d) => (existsSync(zoomFile(d)) ? readFileSync(zoomFile(d), "utf8") : null);

async function start() {
  const d = await Desktop.start({ peer: { watcher: true } });
  d.writeSettings({ server_url: PAGE });
  return d;
}

// Starts the shell; its main window, focused, and its tray item.
async function launch(d) {
  const started = await d.launchWithTray();
  await d.x("xdotool", ["windowactivate", "--sync", String(started.id)]);
  return started;
}

const reports = async (d) => (await d.reports()).map(({ report }) => report);

// The first report after the first `skip` ones that `match` accepts.
async function nextReport(d, skip, match, what) {
  return waitFor(async () => (await reports(d)).slice(skip).find(match), { what, timeout: 20000 });
}

// Nothing is held on the test's display: clearing the modifiers would only put a Shift that is
// still being released back down afterwards.
const key = (d, ...keys) => d.x("xdotool", ["key", ...keys]);

// The page's viewport in CSS pixels is its width divided by the zoom.
async function widthFor(d, skip, base, level, what) {
  const want = base / level;
  return nextReport(d, skip, (r) => Math.abs(r.width - want) <= 2, `${what}: width ≈ ${want}`);
}

test("zoom keys and Ctrl+wheel zoom the service page, kept per origin across starts", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  const settingsBefore = readFileSync(d.settingsFile, "utf8");
  let { shell, id, tray } = await launch(d);
  const loaded = await nextReport(d, 0, (r) => r.phase === "loaded", "the page");
  const base = loaded.width;
  assert.equal(readZoom(d), null, "no zoom file before a zoom change");

  const steps = [
    [["ctrl+plus"], 1.1],
    [["ctrl+equal"], 1.2],
    [["ctrl+minus"], 1.1],
    [["ctrl+KP_Add"], 1.2],
    [["ctrl+0"], 1.0],
  ];
  for (const [keys, level] of steps) {
    const skip = (await reports(d)).length;
    await key(d, ...keys);
    await widthFor(d, skip, base, level, keys.join(" "));
    const expected = level === 1.0 ? {} : { [ORIGIN]: level };
    await waitFor(
      () => readZoom(d) && JSON.stringify(JSON.parse(readZoom(d))) === JSON.stringify(expected),
      {
        what: `the zoom file at ${level} after ${keys}`,
      },
    );
  }
  // Ctrl with the wheel over the page: one step per notch.
  let skip = (await reports(d)).length;
  await d.x("xdotool", ["mousemove", "--window", String(id), "400", "300"]);
  await d.x("xdotool", ["keydown", "ctrl", "click", "4", "keyup", "ctrl"]);
  await widthFor(d, skip, base, 1.1, "ctrl+wheel up");
  assert.deepEqual(JSON.parse(readZoom(d)), { [ORIGIN]: 1.1 });
  assert.ok(
    d.logEntries().includes(`yakınlaştırma: ${ORIGIN} %110`),
    "the log names the origin and level",
  );
  assert.equal(await d.quitFromTray(shell, tray), 0);

  // The level comes back with the origin's page at the next start.
  skip = (await reports(d)).length;
  ({ shell, id, tray } = await launch(d));
  // Given when the page is committed: the first report may still come before it took effect.
  await widthFor(d, skip, base, 1.1, "the level restored at the next start");
  assert.equal(await d.quitFromTray(shell, tray), 0);

  // A file that is not one is read as empty and kept as it is until the zoom changes; then it is
  // kept aside under a name of its own, beside an earlier copy that stays as it was.
  const broken = `{"${ORIGIN}": 2.0,`;
  const earlier = "an earlier unreadable zoom file";
  writeFileSync(`${zoomFile(d)}.bad`, earlier);
  writeFileSync(zoomFile(d), broken);
  skip = (await reports(d)).length;
  ({ shell, id, tray } = await launch(d));
  const plain = await nextReport(
    d,
    skip,
    (r) => r.phase === "loaded",
    "the page with a broken file",
  );
  assert.ok(Math.abs(plain.width - base) <= 2, `at 100 %: ${plain.width} of ${base}`);
  await sleep(500);
  assert.equal(readZoom(d), broken, "the broken file is left alone");
  skip = (await reports(d)).length;
  await key(d, "ctrl+minus");
  await widthFor(d, skip, base, 0.9, "ctrl+minus after a broken file");
  await waitFor(() => readZoom(d) !== broken, { what: "the zoom file rewritten" });
  assert.deepEqual(JSON.parse(readZoom(d)), { [ORIGIN]: 0.9 });
  assert.equal(readFileSync(`${zoomFile(d)}.bad.1`, "utf8"), broken, "the broken file kept aside");
  assert.equal(readFileSync(`${zoomFile(d)}.bad`, "utf8"), earlier, "the earlier copy untouched");
  assert.equal(await d.quitFromTray(shell, tray), 0);
  assert.ok(d.logEntries().some((l) => l.startsWith("yakınlaştırma dosyası okunamadı: ")));
  assert.ok(
    d.logEntries().includes("yakınlaştırma dosyası okunamadı, zoom.json.bad.1 olarak saklandı"),
    "the log says where it went",
  );
  assert.equal(readFileSync(d.settingsFile, "utf8"), settingsBefore, "settings.json untouched");
});

// A digest of the window's top right corner, where the find bar shows.
const topRight = (d, file) =>
  d.x("convert", [
    file,
    "-gravity",
    "NorthEast",
    "-crop",
    "440x60+0+0",
    "+repage",
    "-format",
    "%#",
    "info:",
  ]);

// Presses `name` until the page reports it (at most a few times): the first press after the
// keyboard came back to the page may be lost under XTest.
async function pressForPage(d, skip, name, pageKeys) {
  await waitFor(
    async () => {
      await key(d, name);
      await sleep(700);
      return (await pageKeys(skip)).includes(name);
    },
    { what: `the page's key ${name}`, interval: 0, timeout: 4000 },
  );
}

const isFullscreen = async (d, id) => (await d.netState(id)).includes("_NET_WM_STATE_FULLSCREEN");

async function geometry(d, id) {
  const out = await d.x("xdotool", ["getwindowgeometry", String(id)]);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(out);
  return { width: Number(width), height: Number(height) };
}

test("find bar, history keys, reload, print and full screen on the service page", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  const { shell, id, tray } = await launch(d);
  const first = await nextReport(d, 0, (r) => r.phase === "loaded", "the page");
  const pageKeys = async (from) =>
    (await reports(d))
      .slice(from)
      .filter((r) => r.phase === "key" && !MODIFIERS.includes(r.key))
      .map((r) => r.key);

  // Find: the bar takes the typing, marks each match in turn (case-insensitively, wrapping
  // around) and gives the keyboard back to the page on Escape.
  let skip = (await reports(d)).length;
  await key(d, "ctrl+f");
  await sleep(800);
  await d.x("xdotool", ["type", "--delay", "60", "needle"]);
  const marked = async (at) => {
    const r = await nextReport(
      d,
      skip,
      (x) => x.phase === "selection" && x.at === at,
      `match in ${at}`,
    );
    assert.equal(r.text.toLowerCase(), "needle");
    skip = (await reports(d)).length;
  };
  await marked("p3");
  for (const [keys, at] of [
    [["Return"], "p40"],
    [["Return"], "p77"],
    [["Return"], "p3"],
    [["shift+Return"], "p77"],
    [["shift+Return"], "p40"],
  ]) {
    await key(d, ...keys);
    await marked(at);
  }
  const shot = path.join(d.root, "find-open.png");
  await d.screenshot(shot, id);
  assert.deepEqual(await pageKeys(0), [], "the typing went to the find bar, not the page");
  await key(d, "Escape");
  await sleep(300);
  const closed = path.join(d.root, "find-closed.png");
  await d.screenshot(closed, id);
  // The keys go to the page again.
  skip = (await reports(d)).length;
  await pressForPage(d, skip, "k", pageKeys);
  assert.deepEqual([...new Set(await pageKeys(skip))], ["k"]);
  assert.notEqual(
    await topRight(d, shot),
    await topRight(d, closed),
    "the find bar shows over the top of the page while open",
  );

  // History: the start page hands the window over without leaving an entry, so the first page
  // has nothing behind it and stays; within the service both ways (which entries the keys may
  // reach is the unit tests' table).
  skip = (await reports(d)).length;
  await key(d, "alt+Left");
  await sleep(1000);
  assert.deepEqual(
    (await reports(d)).slice(skip).filter((r) => r.phase === "loaded" || r.phase === "shown"),
    [],
    "the page stayed",
  );
  await key(d, "n");
  await nextReport(d, skip, (r) => r.phase === "loaded" && r.n === 2, "page 2");
  skip = (await reports(d)).length;
  await key(d, "alt+Left");
  await nextReport(
    d,
    skip,
    (r) => (r.phase === "loaded" || r.phase === "shown") && r.n === 1,
    "back to page 1",
  );
  skip = (await reports(d)).length;
  await key(d, "alt+Right");
  const second = await nextReport(
    d,
    skip,
    (r) => (r.phase === "loaded" || r.phase === "shown") && r.n === 2,
    "forward to page 2",
  );

  // Reload: a new document each time.
  for (const keys of ["F5", "ctrl+r"]) {
    skip = (await reports(d)).length;
    await key(d, keys);
    const reloaded = await nextReport(d, skip, (r) => r.phase === "loaded" && r.n === 2, keys);
    assert.notEqual(reloaded.instance, second.instance, `${keys} loaded the page anew`);
  }
  assert.notEqual(first.instance, second.instance);

  // Print: GTK's print dialog, closed again with Escape.
  await key(d, "ctrl+p");
  const dialog = await d.waitForWindow("Print", { timeout: 20000 });
  await d.x("xdotool", ["windowactivate", "--sync", String(dialog)]);
  await key(d, "Escape");
  await waitFor(async () => (await d.windows("Print", { visible: true })).length === 0, {
    what: "the print dialog to close",
  });
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);

  // Full screen: F11 both ways, then the page's own, which the window-state file never keeps.
  const normal = await geometry(d, id);
  skip = (await reports(d)).length;
  await key(d, "F11");
  await waitFor(() => isFullscreen(d, id), { what: "F11 to make the window full screen" });
  await nextReport(
    d,
    skip,
    (r) => r.phase === "width" && r.width > first.width,
    "the page's full width",
  );
  skip = (await reports(d)).length;
  await key(d, "F11");
  await waitFor(async () => !(await isFullscreen(d, id)), { what: "F11 to end the full screen" });
  // The page has seen both changes before it asks for the screen itself.
  await nextReport(
    d,
    skip,
    (r) => r.phase === "width" && r.width === first.width,
    "the page's width back",
  );
  await waitFor(async () => (await geometry(d, id)).width === normal.width, {
    what: "the normal size back",
  });
  skip = (await reports(d)).length;
  await pressForPage(d, skip, "u", pageKeys);
  const asked = await nextReport(
    d,
    skip,
    (r) => r.phase.startsWith("fullscreen"),
    "the page's ask",
  );
  assert.equal(asked.phase, "fullscreen", JSON.stringify(await reports(d)));
  await waitFor(() => isFullscreen(d, id), { what: "the page's full screen" });
  assert.equal(await d.quitFromTray(shell, tray), 0);
  const { main } = JSON.parse(readFileSync(stateFile(d), "utf8"));
  assert.equal(main.fullscreen, false, "the page's full screen is not the window's state");
  assert.deepEqual({ width: main.width, height: main.height }, normal, "the normal size is kept");
});
