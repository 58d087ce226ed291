// Links of the scheme "orvan" drive the shell: given at the first start (handled once its
// windows exist) or to a second start, which hands them to the running shell.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, sleep, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160/";
const PALETTE = "Orvan — Hızlı Sor";

const logged = (d, line) => d.logEntries().filter((l) => l === line).length;
const sentTo = async (d, path) => (await d.requests()).filter((r) => r.path === path);

// `peer`: the harness's D-Bus peers (the tray needs the watcher).
async function start(args = [], { peer = null } = {}) {
  const d = await Desktop.start({ peer });
  d.writeSettings({ server_url: SERVICE, fallback_local: false });
  const shell = d.launch(args);
  const main = await d.waitForWindow("Orvan");
  // On any page: a link given at the start may lead away from "/" before that page is ready.
  await waitFor(() => d.logEntries().some((l) => l.startsWith("web: köprü hazır ")), {
    what: "the service page's bridge",
  });
  return { d, shell, main };
}

// A second start with `args`; it hands them over and ends.
async function secondStart(d, args) {
  const second = d.launch(args);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
}

// A link only fills a box: nothing reaches the service at `path` until the user presses Enter
// in window `id`, which must have the keyboard; then exactly one request does.
async function sentOnlyByEnter(d, id, path) {
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the filled box in front" });
  const before = (await sentTo(d, path)).length;
  await sleep(1500);
  assert.equal((await sentTo(d, path)).length, before, `nothing sent to ${path} by the link`);
  await d.x("xdotool", ["key", "--clearmodifiers", "Return"]);
  await waitFor(async () => (await sentTo(d, path)).length > before, { what: `${path} by Enter` });
  await sleep(500);
  const sent = await sentTo(d, path);
  assert.equal(sent.length, before + 1);
  return sent.at(-1);
}

test("second starts with links drive the running shell", async (t) => {
  const { d, main } = await start();
  t.after(() => d.stop());

  await secondStart(d, ["orvan://studio/42"]);
  await d.waitForRequest("GET", "/studio/42");
  assert.equal(logged(d, "derin bağlantı: orvan://studio/42"), 1);

  // A "|" inside a link does not cut it in two: only the path is opened, no settings window.
  await secondStart(d, ["orvan://open?path=/x|orvan://settings"]);
  await waitFor(
    async () =>
      (await d.requests()).some(
        (r) => r.method === "GET" && decodeURIComponent(r.path) === "/x|orvan://settings",
      ),
    { what: "the whole path" },
  );
  await sleep(1000);
  assert.deepEqual(await d.windows("Orvan Ayarları"), []);
  const links = d.logEntries().filter((l) => l.startsWith("derin bağlantı: "));
  assert.deepEqual(links.slice(1), ["derin bağlantı: orvan://open?path=/x%7Corvan://settings"]);

  await secondStart(d, ["orvan://settings"]);
  await d.waitForWindow("Orvan Ayarları");

  // The palette the link calls up stays in front with the question in its box: asked only by
  // the user's Enter, not by the link.
  await secondStart(d, ["orvan://quick?q=Merhaba&ask=1"]);
  const palette = await d.waitForWindow(PALETTE);
  await waitFor(() => logged(d, "web: palet: hazır") === 1, { what: "the palette page" });
  const chat = await sentOnlyByEnter(d, palette, "/api/chat");
  assert.equal(JSON.parse(chat.body).message, "Merhaba");
  assert.equal(await d.mapState(palette), "IsViewable");

  // The text for the chat box: the main window comes forward with it in the box, unsent.
  const chatPages = () => logged(d, "web: köprü hazır / composer=main");
  const before = chatPages();
  await secondStart(d, ["orvan://open"]);
  await waitFor(() => chatPages() > before, { what: "the chat page" });
  await secondStart(d, ["orvan://quick?q=sohbet+metni&send=1"]);
  await waitFor(async () => (await d.mapState(palette)) === "IsUnMapped", {
    what: "the palette hidden",
  });
  const sent = await sentOnlyByEnter(d, main, "/api/demo-sent");
  assert.equal(sent.body, "sohbet metni");

  // Not a link of the scheme: only the main window comes back; a broken link is logged.
  await secondStart(d, ["orvan://[kırık", "--x"]);
  await waitFor(() => logged(d, "derin bağlantı okunamadı: orvan://[kırık") === 1, {
    what: "the unreadable link in the log",
  });
});

test("orvan://toggle hides the main window in front and brings it back, as the shortcut does", async (t) => {
  const { d, main } = await start();
  t.after(() => d.stop());
  await waitFor(async () => (await d.activeWindow()) === main, { what: "the window in front" });
  await secondStart(d, ["orvan://toggle"]);
  await waitFor(async () => (await d.mapState(main)) === "IsUnMapped", { what: "hidden" });
  await secondStart(d, ["orvan://toggle"]);
  await waitFor(async () => (await d.activeWindow()) === main, { what: "back in front" });
  assert.equal(logged(d, "derin bağlantı: orvan://toggle"), 2);
});

test("links given at the first start are handled in order once the windows exist", async (t) => {
  const { d } = await start(["orvan://open?path=/studio", "orvan://quick?q=Merhaba&ask=1"]);
  t.after(() => d.stop());

  await d.waitForRequest("GET", "/studio");
  // The palette did not exist: the question waited for its page, which put it into the box.
  const palette = await d.waitForWindow(PALETTE);
  await waitFor(() => logged(d, "web: palet: hazır") === 1, { what: "the palette page" });
  const chat = await sentOnlyByEnter(d, palette, "/api/chat");
  assert.equal(JSON.parse(chat.body).message, "Merhaba");
  const order = d
    .logEntries()
    .filter((l) => l.startsWith("derin bağlantı: "))
    .map((l) => l.slice("derin bağlantı: ".length));
  assert.deepEqual(order, ["orvan://open?path=/studio", "orvan://quick?q=Merhaba&ask=1"]);
});

test("the shell told to quit while its start links wait ends at once", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  t.after(() => d.stop());
  d.writeSettings({ server_url: SERVICE, fallback_local: false });
  const shell = d.launch(["orvan://settings", "orvan://studio/1"]);
  const tray = await d.trayItem();
  const asked = Date.now();
  await tray.click("Çıkış");
  const ended = await Promise.race([shell.exited, sleep(5000).then(() => null)]);
  assert.ok(ended, `still running ${Date.now() - asked} ms after Çıkış`);
  assert.equal(ended.code, 0, shell.output);
});
