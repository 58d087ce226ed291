// A service that sends its user through an identity provider on another origin: the chain of
// redirects and the provider's form stay in the main window, the provider's page gets neither
// the page bridge nor an answer to a command, its origin is shown, and the window comes back to
// the service's page with both.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, standInBrowser, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160";
const PROVIDER = "http://127.0.0.1:48170";

async function report(d, phase) {
  const found = await waitFor(
    async () => (await d.reports()).find(({ report }) => report.phase === phase)?.report,
    { what: `the "${phase}" report`, timeout: 30000 },
  );
  return found;
}

test("the service's sign-in through a provider stays in the window without the service's rights", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48170] });
  t.after(() => d.stop());
  const opened = standInBrowser(d);
  // A service page first, which leads on to the address that redirects: the redirect comes
  // from the service's page, not from the shell's start page.
  const start = encodeURIComponent("/__demo/sso/start?idp=48170");
  d.writeSettings({ server_url: `${SERVICE}/__demo/navigate?how=assign&to=${start}` });
  d.launch();

  const provider = await report(d, "idp");
  assert.ok(provider.page.startsWith(`${PROVIDER}/__demo/sso/idp?`), provider.page);
  assert.equal(provider.bridge, "undefined", "no page bridge on the provider's page");
  assert.match(provider.command, /^ret: /, "the provider's command is refused");

  const done = await report(d, "done");
  assert.equal(done.page, `${SERVICE}/__demo/sso/done?code=demo-kod`);
  assert.equal(done.bridge, "object", "the service's page has the bridge again");
  assert.match(done.command, /^yanıt: \d/, "the service's page is answered");
  assert.deepEqual(opened(), [], "nothing went to the browser");
  assert.ok(
    d.logEntries().includes("hizmet dışı sayfa gösteriliyor: 127.0.0.1:48170"),
    d.logEntries().join("\n"),
  );
  await d.waitForWindow("Orvan");
});

test("while the provider's page is shown the window names its origin, and its form's button leads on", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48170] });
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/sso/start?idp=48170&wait=1` });
  d.launch();
  await report(d, "idp");
  const id = await d.waitForWindow("Orvan — 127.0.0.1:48170");
  await d.screenshot(process.env.ORVAN_SHOT ?? `${d.root}/provider.png`, id);
  // The user's press of the focused button submits the provider's form.
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await d.x("xdotool", ["key", "Return"]);
  const done = await report(d, "done");
  assert.equal(done.bridge, "object");
  await d.waitForWindow("Orvan");
});
