// Windows a service page opens: a sign-in popup of another origin that talks back to its
// opener and closes itself, an empty window the page writes into, a link to a new window; none
// of them carries the page bridge, gets a command answered or opens the print dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, standInBrowser, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160";

async function reportOf(d, phase, what = phase) {
  return waitFor(
    async () => (await d.reports()).find(({ report }) => report.phase === phase)?.report,
    { what: `the "${what}" report`, timeout: 20000 },
  );
}

// The page's one big button, pressed as the user does.
async function clickPage(d) {
  const id = await d.waitForWindow("Orvan");
  await reportOf(d, "loaded");
  await d.x("xdotool", ["mousemove", "--window", String(id), "400", "300", "click", "1"]);
  return id;
}

test("a sign-in popup of the provider talks to its opener and closes itself", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48170] });
  t.after(() => d.stop());
  const opened = standInBrowser(d);
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/popup?kind=idp` });
  d.launch();
  await clickPage(d);

  assert.equal((await reportOf(d, "opened")).got, true, "window.open gives the page its window");
  const provider = await reportOf(d, "idp");
  assert.equal(provider.popup, true, "the provider's page sees its opener");
  assert.equal(provider.bridge, "undefined");
  assert.match(provider.command, /^ret: /, "the popup's command is refused");
  const message = await reportOf(d, "message");
  assert.equal(message.from, SERVICE);
  assert.deepEqual(message.data, { signedIn: "demo-kod" });
  await waitFor(async () => (await d.windows("Orvan — 127.0.0.1:48160")).length === 0, {
    what: "the popup to close itself",
  });
  assert.deepEqual(opened(), []);
});

test("an empty popup the page writes into shows what it wrote, titled with the opener's origin", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/popup?kind=blank` });
  d.launch();
  await clickPage(d);
  const opened = await reportOf(d, "opened");
  assert.deepEqual([opened.got, opened.text], [true, "önizleme metni"]);
  await d.waitForWindow("Orvan — 127.0.0.1:48160");
});

test("a link to a new window opens the service's page in a popup, without the bridge", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/popup?kind=link` });
  d.launch();
  await clickPage(d);
  const done = await reportOf(d, "done");
  assert.equal(done.page, `${SERVICE}/__demo/sso/done?code=link`);
  assert.equal(done.bridge, "undefined");
  assert.equal(done.command, "ret: yok", "a window of its own has no host object at all");
  await d.waitForWindow("Orvan — 127.0.0.1:48160");
  // The main window still shows the page that opened it.
  assert.equal((await d.reports()).filter(({ report }) => report.phase === "loaded").length, 1);
});

test("a popup of the service's own origin is answered no command while the window's page still is", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/popup?kind=same` });
  d.launch();
  await clickPage(d);
  const done = await reportOf(d, "done");
  assert.equal(done.popup, true);
  assert.equal(done.bridge, "undefined", "no bridge in a window the page opened");
  assert.match(done.command, /^ret: /, "a call from the popup is refused");
  assert.deepEqual((await reportOf(d, "message")).data, { signedIn: "ayni" });
  const loaded = (await d.reports()).find(({ report }) => report.phase === "loaded").report;
  assert.match(loaded.command, /^yanıt: \d/, "the window's own page was answered");
});

test("a popup's page opens no print dialog, however often it asks", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/popup?kind=print` });
  d.launch();
  await clickPage(d);
  await d.waitForWindow("Orvan — 127.0.0.1:48160");
  const calls = async () =>
    Math.max(
      0,
      ...(await d.reports())
        .filter(({ report }) => report.phase === "print-calls")
        .map(({ report }) => report.calls),
    );
  await waitFor(
    async () => {
      assert.deepEqual(await d.windows("Print", { visible: true }), [], "a print dialog opened");
      return (await calls()) >= 15;
    },
    { what: "15 print() calls of the popup's page", interval: 150, timeout: 20000 },
  );
});

test("a page opens no window without the user's action", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/popup?kind=auto` });
  d.launch();
  assert.equal((await reportOf(d, "opened")).got, false);
  assert.deepEqual(await d.windows("Orvan — 127.0.0.1:48160"), []);
});
