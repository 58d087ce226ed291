// The desktop's light or dark preference, told by its Settings portal (the test's, on the
// private bus), reaches the service's pages (prefers-color-scheme) and the shell's own pages,
// live.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { Desktop, waitFor } from "./harness.mjs";

const DEMO = "http://127.0.0.1:48160";
const told = (d, scheme) =>
  d.logEntries().filter((l) => l === `web: demo: renk şeması ${scheme}`).length;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test("the pages follow the desktop's colour scheme as it changes, and only the portal's word counts", async (t) => {
  // The user's GTK prefers dark (harness); the desktop says light, and that wins.
  const d = await Desktop.start({ peer: { colorScheme: 2 } });
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${DEMO}/?renk`, auto_update: false });
  d.launch();
  await waitFor(() => told(d, "açık") === 1, { what: "the light page" });
  assert.ok(d.peerRecords("settings-read").some((r) => r.key === "color-scheme"));

  const set = (scheme) =>
    d.gdbus([
      "--dest",
      "org.freedesktop.portal.Desktop",
      "--object-path",
      "/org/freedesktop/portal/desktop",
      "--method",
      "org.orvan.TestPeer.SetColorScheme",
      String(scheme),
    ]);
  await set(1);
  await waitFor(() => told(d, "koyu") === 1, { what: "the page gone dark" });

  // The shell's settings page is dark too: its ground is the dark look's.
  const settings = d.launch(["orvan://settings"]);
  assert.equal((await settings.exited).code, 0, settings.output);
  const id = await d.waitForWindow("Orvan Ayarları");
  const shot = path.join(d.root, "settings.png");
  await waitFor(
    async () => (await d.pixelsOfColour(await d.screenshot(shot, id), "#0b0d10")) > 1000,
    {
      what: "the settings page's dark ground",
    },
  );

  // Any program may send the signal; the shell listens to the portal only.
  await d.x("gdbus", [
    "emit",
    "--session",
    "--object-path",
    "/org/freedesktop/portal/desktop",
    "--signal",
    "org.freedesktop.portal.Settings.SettingChanged",
    "org.freedesktop.appearance",
    "color-scheme",
    "<uint32 2>",
  ]);
  await sleep(1000);
  assert.equal(told(d, "açık"), 1, "a stranger's word changed the scheme");

  await set(2);
  await waitFor(() => told(d, "açık") === 2, { what: "the page light again" });
  await waitFor(
    async () => (await d.pixelsOfColour(await d.screenshot(shot, id), "#f6f7f9")) > 1000,
    {
      what: "the settings page's light ground",
    },
  );
});
