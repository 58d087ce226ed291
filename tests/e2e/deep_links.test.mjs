// Links of the scheme "orvan" drive the shell: given at the first start (handled once its
// windows exist) or to a second start, which hands them to the running shell.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160/";
const PALETTE = "Orvan — Hızlı Sor";

const logged = (d, line) => d.logEntries().filter((l) => l === line).length;

async function start(args = []) {
  const d = await Desktop.start();
  d.writeSettings({ server_url: SERVICE, fallback_local: false });
  const shell = d.launch(args);
  await d.waitForWindow("Orvan");
  // On any page: a link given at the start may lead away from "/" before that page is ready.
  await waitFor(() => d.logEntries().some((l) => l.startsWith("web: köprü hazır ")), {
    what: "the service page's bridge",
  });
  return { d, shell };
}

// A second start with `args`; it hands them over and ends.
async function secondStart(d, args) {
  const second = d.launch(args);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
}

test("second starts with links drive the running shell", async (t) => {
  const { d } = await start();
  t.after(() => d.stop());

  await secondStart(d, ["orvan://studio/42"]);
  await d.waitForRequest("GET", "/studio/42");
  assert.equal(logged(d, "derin bağlantı: orvan://studio/42"), 1);

  await secondStart(d, ["orvan://settings"]);
  await d.waitForWindow("Orvan Ayarları");

  // The palette the link calls up stays in front: the main window does not come over it.
  await secondStart(d, ["orvan://quick?q=Merhaba&ask=1"]);
  const palette = await d.waitForWindow(PALETTE);
  const chat = await d.waitForRequest("POST", "/api/chat");
  assert.equal(JSON.parse(chat.body).message, "Merhaba");
  assert.equal(await d.mapState(palette), "IsViewable");

  // Not a link of the scheme: only the main window comes back; a broken link is logged.
  await secondStart(d, ["orvan://[kırık", "--x"]);
  await waitFor(() => logged(d, "derin bağlantı okunamadı: orvan://[kırık") === 1, {
    what: "the unreadable link in the log",
  });
});

test("links given at the first start are handled in order once the windows exist", async (t) => {
  const { d } = await start(["orvan://open?path=/studio", "orvan://quick?q=Merhaba&ask=1"]);
  t.after(() => d.stop());

  await d.waitForRequest("GET", "/studio");
  // The palette did not exist: the question waited for its page, which asked it.
  await d.waitForWindow(PALETTE);
  const chat = await d.waitForRequest("POST", "/api/chat");
  assert.equal(JSON.parse(chat.body).message, "Merhaba");
  const order = d
    .logEntries()
    .filter((l) => l.startsWith("derin bağlantı: "))
    .map((l) => l.slice("derin bağlantı: ".length));
  assert.deepEqual(order, ["orvan://open?path=/studio", "orvan://quick?q=Merhaba&ask=1"]);
});
