// The quick-ask palette on the real shell: opened from the tray as a floating see-through card,
// a question through the main window's page to the service and the answer back, the ways out
// into the main window, hiding on focus loss, and the web process it shares with the settings
// window but never with the main window.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { Desktop, sleep, waitFor, webProcesses } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160/";
const TITLE = "Orvan — Hızlı Sor";

const logged = (d, line) => d.logEntries().filter((l) => l === line).length;

// `env`: the shell's environment beyond the harness's; `screen`: the X screen's size, and
// `monitors` the monitors it is split into ("NAME geometry outputs" for xrandr --setmonitor).
async function start({ compositor = false, env = {}, screen = undefined, monitors = [] } = {}) {
  const d = await Desktop.start({ peer: { watcher: true }, screen });
  for (const monitor of monitors) await d.x("xrandr", ["--setmonitor", ...monitor.split(" ")]);
  if (compositor) d.spawnTool("xcompmgr", []);
  d.writeSettings({ server_url: SERVICE, fallback_local: false, close_to_tray: true });
  const shell = d.launch([], { env });
  const main = await d.waitForWindow("Orvan");
  await waitFor(() => logged(d, "web: köprü hazır / composer=main") === 1, {
    what: "the service page's bridge",
  });
  const tray = await d.trayItem();
  return { d, shell, main, tray };
}

// Opens the palette from the tray and waits until its page is ready and it has the focus.
async function openPalette(d, tray, { ready = 1 } = {}) {
  await tray.click("Hızlı Sor");
  const id = await d.waitForWindow(TITLE);
  await waitFor(() => logged(d, "web: palet: hazır") === ready, { what: "the palette page" });
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the palette in front" });
  return id;
}

async function geometry(d, id) {
  const out = await d.x("xwininfo", ["-id", String(id)]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(out)[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
    depth: field("Depth"),
  };
}

// The colours of screen pixels, "#rrggbb", from one screenshot.
async function pixels(d, points) {
  const shot = await d.screenshot(path.join(d.root, "screen.png"));
  const colours = [];
  for (const [x, y] of points) {
    const out = await d.x("convert", [shot, "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"]);
    colours.push(/#[0-9A-F]{6}/i.exec(out.split("\n").slice(1).join("\n"))[0].toLowerCase());
  }
  return colours;
}

const key = (d, ...keys) => d.x("xdotool", ["key", "--clearmodifiers", ...keys]);
const typeText = (d, text) => d.x("xdotool", ["type", "--delay", "40", text]);

test("the tray item opens the palette: a floating see-through card, centred, kept on hiding", async (t) => {
  const { d, main, tray } = await start({ compositor: true });
  t.after(() => d.stop());
  // Only the desktop's background behind the palette.
  await d.closeToTray(main);
  const id = await openPalette(d, tray);
  assert.equal(logged(d, "hızlı sor paleti"), 1);

  const hints = await d.x("xprop", ["-id", String(id), "_NET_WM_STATE", "_NET_WM_DESKTOP"]);
  for (const state of ["ABOVE", "SKIP_TASKBAR", "SKIP_PAGER"]) {
    assert.match(hints, new RegExp(`_NET_WM_STATE_${state}`), hints);
  }
  // On every workspace: the sticky state, or openbox's "all desktops".
  assert.ok(
    /_NET_WM_STATE_STICKY/.test(hints) || /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/.test(hints),
    hints,
  );
  // No frame: the Motif hints ask for no decorations.
  const motif = await d.x("xprop", ["-id", String(id), "_MOTIF_WM_HINTS"]);
  assert.match(motif, /= 0x2, 0x0, 0x0/, motif);

  // An RGBA window, 720 wide, centred on the 1600 × 1000 screen, as high as the page asks.
  await waitFor(async () => (await geometry(d, id)).height < 420, { what: "the page's fit" });
  const g = await geometry(d, id);
  assert.equal(g.depth, 32);
  assert.equal(g.width, 720);
  assert.equal(g.x, (1600 - 720) / 2);
  assert.ok(g.height >= 96 && g.height <= 200, `height ${g.height}`);

  // The card's margin lets the compositor's grey background through (at most darkened by the
  // card's shadow); an opaque window would show black there.
  const middle = g.y + Math.floor(g.height / 2);
  const channels = (c) => [1, 3, 5].map((i) => Number.parseInt(c.slice(i, i + 2), 16));
  // Once the card is painted at its fitted size (its bottom padding, below the hint line)...
  const [margin, card] = await waitFor(
    async () => {
      const found = await pixels(d, [
        [g.x + 2, middle],
        [g.x + 360, g.y + g.height - 19],
      ]);
      return channels(found[1]).every((v) => v < 0x30) ? found : null;
    },
    { what: "the card painted" },
  );
  // ...its margin shows the grey behind the window.
  assert.ok(
    channels(margin).every((v) => v > 0x30),
    `margin ${margin}, card ${card}`,
  );

  // Losing the focus hides it; the tray brings back the same window.
  await tray.call("Activate", "0", "0");
  await waitFor(async () => (await d.activeWindow()) === main, { what: "the main window" });
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden on blur" });
  await tray.click("Hızlı Sor");
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", { what: "shown again" });
  await waitFor(async () => (await d.activeWindow()) === id, { what: "focused again" });
  assert.deepEqual(await d.windows(TITLE), [id]);
  assert.equal(logged(d, "web: palet: hazır"), 1, "the page was kept, not loaded again");

  // Escape hides it, and so does a close request; the window stays.
  await key(d, "Escape");
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden by Escape" });
  await tray.click("Hızlı Sor");
  await waitFor(async () => (await d.activeWindow()) === id, { what: "focused again" });
  await d.closeWindow(id);
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden by close" });
  assert.deepEqual(await d.windows(TITLE), [id]);
  assert.equal(logged(d, "hızlı sor paleti"), 3);
});

test("a question reaches the service through the main window's page and the answer comes back", async (t) => {
  const { d, main, tray } = await start();
  t.after(() => d.stop());
  const id = await openPalette(d, tray);

  // xdotool drops letters outside ASCII now and then under Xvfb; those are the unit tests'.
  await typeText(d, 'Merhaba "dunya"');
  await key(d, "Return");
  const chat = await d.waitForRequest("POST", "/api/chat");
  const body = JSON.parse(chat.body);
  assert.equal(body.message, 'Merhaba "dunya"');
  assert.equal(body.ui, "1");
  assert.ok(logged(d, "hızlı sor #1: 15 karakter") === 1, d.logEntries().join("\n"));
  const answer = await waitFor(
    () => d.logEntries().find((l) => l.startsWith("hızlı sor cevap: ")),
    { what: "quick_reply" },
  );
  // The first 200 characters of the payload, keys in order.
  assert.ok(
    answer.startsWith(
      'hızlı sor cevap: {"id":1,"phase":"chat","project":null,"reply":"Sorunu **anladım**: ',
    ),
    answer,
  );

  // The palette shows it: Kopyala (after the screenshot and Sohbette devam et buttons) puts
  // the rendered answer on the clipboard.
  await waitFor(async () => (await geometry(d, id)).height > 150, { what: "the answer shown" });
  await key(d, "Tab", "Tab", "Tab", "Return");
  const copied = await waitFor(
    async () => {
      const text = await d.x("xclip", ["-selection", "clipboard", "-o"]).catch(() => "");
      return text.includes("anladım") ? text : null;
    },
    { what: "the answer on the clipboard" },
  );
  assert.match(copied, /Sorunu anladım: Merhaba "dunya"/);
  assert.match(copied, /Ayrıntı için sohbete devam et\./);
  assert.doesNotMatch(copied, /\*\*|`/);

  // Sohbette devam et opens the answer's session in the main window (a box sent to the chat
  // instead would reach the chat page's send).
  await key(d, "shift+Tab", "Return");
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", {
    what: "the palette hidden",
  });
  await waitFor(async () => (await d.activeWindow()) === main, { what: "the main window" });
  await sleep(1000);
  assert.deepEqual(
    (await d.requests()).filter((r) => r.path === "/api/demo-sent"),
    [],
    "the box was not sent to the chat",
  );
});

test("Shift+Enter hands the text to the main window's chat box, which sends it", async (t) => {
  const { d, main, tray } = await start();
  t.after(() => d.stop());
  const id = await openPalette(d, tray);
  await typeText(d, "sohbete gonder");
  await key(d, "shift+Return");
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", {
    what: "the palette hidden",
  });
  const sent = await waitFor(
    async () => (await d.requests()).find((r) => r.path === "/api/demo-sent"),
    { what: "the chat page's send" },
  );
  assert.equal(sent.body, "sohbete gonder");
  await waitFor(async () => (await d.activeWindow()) === main, {
    what: "the main window in front",
  });
});

test("an answer for a main window without the service is the Turkish error, shown in red", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true }, demoPorts: [] });
  t.after(() => d.stop());
  // Nothing answers: the main window stays on the shell's start page.
  d.writeSettings({ server_url: "http://127.0.0.1:9/", fallback_local: false });
  d.launch();
  await d.waitForWindow("Orvan");
  const tray = await d.trayItem();
  const id = await openPalette(d, tray);
  await typeText(d, "soru");
  await key(d, "Return");
  const answer = await waitFor(
    () => d.logEntries().find((l) => l.startsWith("hızlı sor cevap: ")),
    { what: "quick_reply" },
  );
  assert.deepEqual(JSON.parse(answer.slice("hızlı sor cevap: ".length)), {
    error: "Orvan sunucusuna bağlı değil — ana pencereden bağlan.",
    id: 1,
  });
  const shot = path.join(d.root, "palette.png");
  await waitFor(
    async () => (await d.pixelsOfColour(await d.screenshot(shot, id), "#ff8a80")) > 20,
    {
      what: "the error in red",
    },
  );
});

test("the palette and the settings window share one web process, never the main window's", async (t) => {
  const { d, shell, tray } = await start();
  t.after(() => d.stop());
  const before = webProcesses(shell);
  await openPalette(d, tray);
  const withPalette = webProcesses(shell);
  const added = withPalette.filter((pid) => !before.includes(pid));
  assert.ok(added.length >= 1, "the palette's page runs in a process of its own kind");

  await tray.click("Ayarlar…");
  await d.waitForWindow("Orvan Ayarları");
  await sleep(1500); // its page is loaded
  const withSettings = webProcesses(shell);
  assert.deepEqual(
    withSettings.filter((pid) => !withPalette.includes(pid)),
    [],
    "the settings window started no process of its own",
  );

  // Ending the palette's process ends the settings window's page too, and the main window's not.
  for (const pid of added) process.kill(pid, "SIGKILL");
  await waitFor(() => logged(d, "web süreci sonlandı: quick (çöktü)") === 1, {
    what: "the palette's page to end",
  });
  await waitFor(() => logged(d, "web süreci sonlandı: settings (çöktü)") === 1, {
    what: "the settings page to end with it",
  });
  await sleep(1000);
  assert.equal(logged(d, "web süreci sonlandı: main (çöktü)"), 0);
});

test("the screenshot button hides the palette and asks for the screenshot by name", async (t) => {
  // No capture tool to find, whatever this machine has installed: the capture ends at once.
  const { d, tray } = await start({ env: { PATH: "/nonexistent" } });
  t.after(() => d.stop());
  const id = await openPalette(d, tray);
  await key(d, "Tab", "Return");
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", {
    what: "the palette hidden",
  });
  // The capture ran (what it found is capture.test.mjs's business).
  await waitFor(() => d.logEntries().some((l) => l.startsWith("ekran görüntüsü: ")), {
    what: "the screenshot request",
  });
});

test("pressing on the logo and dragging moves the palette; a press in the box does not", async (t) => {
  const { d, tray } = await start();
  t.after(() => d.stop());
  const id = await openPalette(d, tray);
  await waitFor(async () => (await geometry(d, id)).height < 420, { what: "the page's fit" });
  const before = await geometry(d, id);
  // The logo sits inside the card's margin (8), border (1) and padding (12 × 10): 28 px square.
  const drag = async (x, y) => {
    await d.x("xdotool", ["mousemove", String(x), String(y), "mousedown", "1"]);
    await sleep(300); // the page asks the host to start the move
    for (let step = 1; step <= 10; step++) {
      await d.x("xdotool", ["mousemove", String(x + step * 20), String(y + step * 12)]);
      await sleep(30);
    }
    await d.x("xdotool", ["mouseup", "1"]);
  };
  await drag(before.x + 35, before.y + 33);
  const moved = await waitFor(
    async () => {
      const g = await geometry(d, id);
      return g.x !== before.x ? g : null;
    },
    { what: "the palette to move" },
  );
  // It follows the pointer from where the move began; on a loaded machine that may be a
  // step or two after the press.
  const missed = Math.round((200 - (moved.x - before.x)) / 20);
  const followed = `(${before.x}, ${before.y}) → (${moved.x}, ${moved.y})`;
  assert.ok(missed >= 0 && missed <= 2, followed);
  assert.ok(Math.abs(moved.x - before.x - (200 - 20 * missed)) <= 4, followed);
  assert.ok(Math.abs(moved.y - before.y - (120 - 12 * missed)) <= 4, followed);

  // The question box keeps its presses: selecting text there leaves the window where it is.
  await drag(moved.x + 200, moved.y + 30);
  await sleep(500);
  const after = await geometry(d, id);
  assert.deepEqual([after.x, after.y], [moved.x, moved.y]);
});

// The palette's geometry when it is first seen mapped, polled from before it is shown: a window
// mapped at one height and then fitted is seen at the first.
async function firstShowing(d) {
  return waitFor(
    async () => {
      const [id] = await d.windows(TITLE, { visible: true });
      return id ? { id, ...(await geometry(d, id)) } : null;
    },
    { interval: 5, what: "the palette shown" },
  );
}

test("the palette opens centred on the pointer's monitor, at its page's height from the first showing and again at each", async (t) => {
  // Debian 12's Xvfb has one output: of the two monitors xrandr makes here the X server lists
  // both, the left one primary, but GTK sees only the one that holds the output (the right one),
  // which is then the pointer's monitor for the shell wherever the pointer is. Two monitors that
  // GTK sees are palette_monitors.test.mjs's.
  const { d, tray } = await start({
    screen: "3200x1000",
    monitors: ["*LEFT 1600/423x1000/264+0+0 none", "RIGHT 1600/423x1000/264+1600+0 screen"],
  });
  t.after(() => d.stop());
  await d.x("xdotool", ["mousemove", "2400", "500"]);
  const centred = (g) => ({ x: 1600 + (1600 - 720) / 2, y: Math.floor((1000 - g.height) / 2) });

  const [first] = await Promise.all([firstShowing(d), tray.click("Hızlı Sor")]);
  assert.ok(first.height >= 96 && first.height < 420, `first shown ${first.height} high`);
  await waitFor(() => logged(d, "web: palet: hazır") === 1, { what: "the palette page" });
  await waitFor(async () => (await d.activeWindow()) === first.id, { what: "in front" });
  const settled = await geometry(d, first.id);
  assert.equal(settled.height, first.height, "no fit after the first showing");
  assert.deepEqual({ x: settled.x, y: settled.y }, centred(settled));

  // An answer makes it taller; the next showing is centred for that height.
  await typeText(d, "Merhaba");
  await key(d, "Return");
  await waitFor(() => d.logEntries().some((l) => l.startsWith("hızlı sor cevap: ")), {
    what: "the answer",
  });
  // Once the page has fitted the window to the answer (its fit follows the content at 30 ms).
  let last = null;
  const taller = await waitFor(
    async () => {
      const g = await geometry(d, first.id);
      const steady = last !== null && g.height === last.height && g.height > 150;
      last = g;
      return steady ? g : null;
    },
    { interval: 300, what: "the answer shown" },
  );
  assert.equal(taller.y, settled.y, "grows downwards while shown");
  await key(d, "Escape");
  await waitFor(async () => (await d.mapState(first.id)) === "IsUnMapped", { what: "hidden" });
  const [again] = await Promise.all([firstShowing(d), tray.click("Hızlı Sor")]);
  assert.equal(again.height, taller.height);
  assert.deepEqual({ x: again.x, y: again.y }, centred(again));
});
