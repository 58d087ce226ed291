// Pictures pasted into and files dropped onto a service page of the main window, on the real
// shell: a picture put on the X clipboard by xclip, pasted with the user's keys and the context
// menu's "Yapıştır"; files dragged from another program (tests/e2e/tools/drag_source.cpp, a GTK
// drag source as a file manager's). Observed from outside: what the demo service's paste page
// reports its events got (the files' names, types, sizes and SHA-256, hashed in the page) and
// the shell's log.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { Desktop, buildProgram, collectJsonLines, sleep, waitFor } from "./harness.mjs";
import { PASTE_PLACES } from "../../tools/demo-service/pages.mjs";

const DRAG_SOURCE = buildProgram("ORVAN_DRAG_SOURCE", "tests/drag-source");
const CLIPBOARD_OWNER = buildProgram("ORVAN_CLIPBOARD_OWNER", "tests/clipboard-owner");
const ORIGIN = "http://127.0.0.1:48160";
const PAGE = `${ORIGIN}/__demo/paste`;
const EDITING = "Kes, Kopyala, Yapıştır, Tümünü seç";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
const described = (name, type, bytes) => ({
  name,
  type,
  size: bytes.length,
  sha256: sha256(bytes),
});

const reportsOf = async (d, phase) =>
  (await d.reports()).map(({ report }) => report).filter((r) => r.phase === phase);

// The `n`-th report of `phase` (from 0), once it is there.
const nthReport = (d, phase, n) =>
  waitFor(async () => (await reportsOf(d, phase))[n], { what: `${phase} report ${n + 1}` });

const logLines = (d, prefix) => d.logEntries().filter((line) => line.startsWith(prefix));

// The shell on `address` (the paste page by default), its main window in front.
async function launchOn(d, address = PAGE) {
  d.writeSettings({ server_url: address });
  d.launch();
  await waitFor(async () => (await reportsOf(d, "loaded")).length > 0, {
    what: "the paste page",
    timeout: 30000,
  });
  const window = await d.waitForWindow("Orvan");
  await d.x("xdotool", ["windowactivate", "--sync", String(window)]);
  return window;
}

// Puts `bytes` on the X clipboard as `type`, as a program that copied them does: xclip serves
// them until another owner takes the clipboard or the test ends.
async function offer(d, bytes, type) {
  const file = path.join(d.root, `clip-${Date.now()}`);
  writeFileSync(file, bytes);
  d.spawnChild("xclip", ["-quiet", "-selection", "clipboard", "-t", type, "-i", file], {
    stdio: "ignore",
  });
  await waitFor(
    async () =>
      (await d.x("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"])).includes(type),
    { what: `${type} on the clipboard` },
  );
  // The shell hears of the new owner and asks it what it offers.
  await sleep(300);
}

// A picture of `width`×`height` as PNG bytes, different for each size.
function png(d, width, height) {
  const file = path.join(d.root, `picture-${width}x${height}.png`);
  return d
    .x("convert", ["-size", `${width}x${height}`, "gradient:#3366cc-#ffcc00", file])
    .then(() => readFileSync(file));
}

const clickAt = (d, window, { x, y }, button = "1") =>
  d.x("xdotool", ["mousemove", "--window", String(window), String(x), String(y), "click", button]);

const menuLines = (d) => logLines(d, "menü main:");

// The user's paste into `field`: their keys, or the context menu's "Yapıştır".
async function paste(d, window, field, way) {
  if (way !== "menu") {
    await clickAt(d, window, PASTE_PLACES[field]);
    await d.x("xdotool", ["key", way]);
    return;
  }
  const before = menuLines(d).length;
  await clickAt(d, window, PASTE_PLACES[field], "3");
  const line = await waitFor(() => menuLines(d)[before], { what: "the field's menu" });
  assert.equal(line, `menü main: ${EDITING}`);
  // Logged before it pops up; keys pressed before then would go to the page.
  await sleep(500);
  await d.x("xdotool", ["key", "Home", "Down", "Down", "Return"]);
}

test("a picture on the clipboard reaches the page's fields as image.png, by key and menu", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const window = await launchOn(d);
  const picture = await png(d, 64, 48);
  await offer(d, picture, "image/png");
  const cases = [
    { field: "area", way: "ctrl+v" },
    { field: "editable", way: "shift+Insert" },
    { field: "area", way: "menu" },
    { field: "editable", way: "menu" },
  ];
  for (const [n, { field, way }] of cases.entries()) {
    await paste(d, window, field, way);
    const got = await nthReport(d, "paste", n);
    const what = `${way} into ${field}`;
    assert.equal(got.target, field, what);
    assert.deepEqual(got.types, ["Files"], what);
    assert.deepEqual(got.items, [{ kind: "file", type: "image/png" }], what);
    assert.deepEqual(got.files, [described("image.png", "image/png", picture)], what);
  }
  const given = `yapıştırma: image.png (image/png, ${picture.length} bayt)`;
  await waitFor(() => logLines(d, "yapıştırma").length === cases.length, { what: "the log" });
  assert.deepEqual(
    logLines(d, "yapıştırma"),
    cases.map(() => given),
  );
  // The engine's own picture in the editable element (an image of its own, not the page's
  // file) never went in.
  for (const input of await reportsOf(d, "input")) {
    assert.doesNotMatch(input.html, /<img/, "no picture put in by the engine");
  }
  assert.equal((await reportsOf(d, "paste")).length, cases.length, "one paste event each");

  // Text on the clipboard is pasted by the engine as ever: its event, its text.
  await offer(d, "Merhaba dünya", "UTF8_STRING");
  await paste(d, window, "area", "ctrl+v");
  const text = await nthReport(d, "paste", cases.length);
  assert.equal(text.trusted, true, "the engine's own event");
  assert.deepEqual(text.files, []);
  await waitFor(
    async () =>
      (await reportsOf(d, "input")).some((r) => r.target === "area" && r.text === "Merhaba dünya"),
    { what: "the text in the field" },
  );
  assert.equal(logLines(d, "yapıştırma").length, cases.length, "nothing of the shell's");
});

test("text copied with a picture comes with it and goes into the field the page leaves alone", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const window = await launchOn(d);
  const picture = await png(d, 16, 16);
  const file = path.join(d.root, "kopya.png");
  writeFileSync(file, picture);
  // As an image editor copies: the picture and a text, in the toolkit's many targets.
  const owner = d.spawnChild(CLIPBOARD_OWNER, [file, "Kopyalanan metin"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  collectJsonLines(owner);
  await waitFor(() => owner.events.some((e) => e.event === "ready"), { what: "the copy" });
  await sleep(300);
  await paste(d, window, "area", "ctrl+v");
  const got = await nthReport(d, "paste", 0);
  assert.deepEqual(got.files, [described("image.png", "image/png", picture)]);
  assert.ok(got.types.includes("Files") && got.types.includes("text/plain"), got.types.join());
  assert.equal(got.text, "Kopyalanan metin");
  await waitFor(
    async () =>
      (await reportsOf(d, "input")).some(
        (r) => r.target === "area" && r.text === "Kopyalanan metin",
      ),
    { what: "the text in the field" },
  );
});

test("a picture too large or not of its type is not handed on; the page's paste still comes", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const window = await launchOn(d);
  const signature = Buffer.from("89504e470d0a1a0a", "hex");
  const cases = [
    {
      what: "a GIF named PNG",
      bytes: Buffer.from("GIF89a\x01\x00\x01\x00"),
      why: "içeriği türüne uymuyor",
    },
    {
      what: "26 MB",
      bytes: Buffer.concat([signature, Buffer.alloc(26 << 20)]),
      why: "25 MB'tan büyük",
    },
  ];
  for (const [n, { what, bytes, why }] of cases.entries()) {
    await offer(d, bytes, "image/png");
    await paste(d, window, "area", "ctrl+v");
    const got = await nthReport(d, "paste", n);
    assert.equal(got.target, "area", what);
    assert.deepEqual(got.files, [], what);
    await waitFor(() => logLines(d, "yapıştırma")[n], {
      what: `the log of ${what}`,
      timeout: 30000,
    });
    assert.equal(logLines(d, "yapıştırma")[n], `yapıştırma: image.png verilmedi (${why})`, what);
  }
});

test("a page that reads the clipboard on its own gets nothing through the shell", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const picture = await png(d, 30, 20);
  await offer(d, picture, "image/png");
  await launchOn(d, `${PAGE}?ask=read`);
  const [asked] = await waitFor(
    async () => {
      const found = await reportsOf(d, "asked");
      return found.length ? found : null;
    },
    { what: "the page's own reading" },
  );
  assert.equal(asked.execCommand, false, "no paste on a page's command");
  assert.doesNotMatch(asked.read, /^items/, `navigator.clipboard.read: ${asked.read}`);
  await sleep(1000);
  assert.deepEqual(await reportsOf(d, "paste"), [], "no paste event");
  assert.deepEqual(logLines(d, "yapıştırma"), []);
});

test("a paste outside the service page's own fields gets the engine's paste, never the picture", async () => {
  const framed = "http://127.0.0.1:48161/__demo/paste";
  const cases = [
    // The frame fills the page from its top left corner: its fields lie where the page's would.
    {
      what: "a field in a frame of another origin",
      address: `${ORIGIN}/__demo/frame?src=${encodeURIComponent(framed)}`,
      place: "area",
      target: "area",
      log: ["yapıştırma: sayfa almadı"],
    },
    // The engine's paste goes to the document's body there.
    {
      what: "the page outside its fields",
      address: PAGE,
      place: "drop",
      target: "",
      log: ["yapıştırma: sayfa almadı"],
    },
    // No service page at all: not even asked to hold its event.
    {
      what: "a page outside the service's origins",
      address: framed,
      place: "area",
      target: "area",
      log: [],
    },
  ];
  for (const { what, address, place, target, log } of cases) {
    const d = await Desktop.start({ demoPorts: [48160, 48161] });
    try {
      const window = await launchOn(d, address);
      await offer(d, await png(d, 20, 10), "image/png");
      await clickAt(d, window, PASTE_PLACES[place]);
      await d.x("xdotool", ["key", "ctrl+v"]);
      const got = await nthReport(d, "paste", 0);
      assert.equal(got.target, target, what);
      assert.equal(got.trusted, true, `${what}: the engine's own event`);
      assert.deepEqual(got.files, [], what);
      // The page's script lets the expected event go after a moment when it never came.
      if (log.length) await waitFor(() => logLines(d, "yapıştırma").length, { what: "the log" });
      else await sleep(500);
      assert.deepEqual(logLines(d, "yapıştırma"), log, what);
    } finally {
      await d.stop();
    }
  }
});

// The drag source, placed at the desktop's top right over the shell's window edge, in front.
async function dragSource(d, files) {
  const source = d.spawnChild(DRAG_SOURCE, files, { stdio: ["ignore", "pipe", "pipe"] });
  collectJsonLines(source);
  const window = await d.waitForWindow("Orvan sürükleme kaynağı");
  await d.x("xdotool", ["windowmove", String(window), "1380", "0"]);
  await d.x("xdotool", ["windowactivate", "--sync", String(window)]);
  return { source, window };
}

// Presses the first button at `from` in window `fromWindow`, moves the pointer past the drag
// threshold and on to `to` in window `toWindow`, and lets go: the source starts the drag itself.
async function drag(d, fromWindow, from, toWindow, to) {
  const move = (window, x, y) =>
    d.x("xdotool", ["mousemove", "--window", String(window), String(x), String(y)]);
  await move(fromWindow, from.x, from.y);
  await d.x("xdotool", ["mousedown", "1"]);
  for (const step of [2, 5, 10, 20]) {
    await move(fromWindow, from.x + step, from.y - step);
    await sleep(80);
  }
  for (const step of [0, 4, 8]) {
    await move(toWindow, to.x + step, to.y);
    await sleep(100);
  }
  await sleep(200);
  await d.x("xdotool", ["mouseup", "1"]);
}

test("files dragged from another program arrive in the page's drop event with their bytes", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  // A page that takes only what its dragover shows as files, as upload widgets do.
  const window = await launchOn(d, `${PAGE}?accept=files`);
  const notes = path.join(d.root, "notlar.txt");
  writeFileSync(notes, "Bırakılan dosyanın içi\n");
  const picture = path.join(d.root, "resim.png");
  writeFileSync(picture, await png(d, 12, 8));
  const { source, window: from } = await dragSource(d, [notes, picture]);
  await drag(d, from, { x: 40, y: 40 }, window, PASTE_PLACES.drop);
  const over = await nthReport(d, "dragover", 0);
  assert.deepEqual(over.types, ["Files"], "shown as a drag of files");
  assert.deepEqual(over.items, [
    { kind: "file", type: "text/plain" },
    { kind: "file", type: "image/png" },
  ]);
  const got = await nthReport(d, "drop", 0);
  assert.equal(got.target, "drop");
  assert.deepEqual(got.types, ["Files"], "only the files, not where they lie");
  assert.deepEqual(got.files, [
    described("notlar.txt", "text/plain", readFileSync(notes)),
    described("resim.png", "image/png", readFileSync(picture)),
  ]);
  assert.ok(
    source.events.some((e) => e.event === "data" && e.target === "text/uri-list"),
    "the shell took the files from the drag",
  );
  await waitFor(() => logLines(d, "bırakma").length > 0, { what: "the log" });
  assert.deepEqual(logLines(d, "bırakma"), [
    `bırakma: notlar.txt (text/plain, ${readFileSync(notes).length} bayt), ` +
      `resim.png (image/png, ${readFileSync(picture).length} bayt)`,
  ]);
});

test("a page's own drag that carries the address of a local file is never read for it", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const secret = path.join(d.root, "gizli.txt");
  writeFileSync(secret, "yalnız kullanıcının\n");
  const window = await launchOn(d, `${PAGE}?carry=${encodeURIComponent(`file://${secret}`)}`);
  await drag(d, window, PASTE_PLACES.carry, window, PASTE_PLACES.drop);
  const over = await nthReport(d, "dragover", 0);
  assert.ok(!over.types.includes("Files"), `not shown as files: ${over.types}`);
  const got = await nthReport(d, "drop", 0);
  assert.equal(got.trusted, true, "the engine's own drop");
  assert.ok(got.types.includes("text/uri-list"), "the file's address came with the drag");
  assert.deepEqual(got.files, []);
  await sleep(1000);
  assert.deepEqual(logLines(d, "bırakma"), []);
});
