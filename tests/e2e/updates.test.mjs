// The update check from the tray on the real shell. The build's endpoint host does not
// resolve in the test machine, so the check fails: the log line and the warning dialog.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, waitFor } from "./harness.mjs";

test("the tray's check logs the failure and shows the warning dialog; Enter closes it", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  t.after(() => d.stop());
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  const shell = d.launch();
  await d.waitForWindow("Orvan");
  const tray = await d.trayItem();

  await tray.click("Güncellemeleri Denetle…");
  await waitFor(() => d.logEntries().some((l) => l.startsWith("güncelleme denetimi: HATA ")), {
    what: "the check's log line",
  });
  const dialog = await d.waitForWindow("Güncelleme");

  await d.x("xdotool", ["windowactivate", "--sync", String(dialog), "key", "Return"]);
  await waitFor(async () => (await d.windows("Güncelleme", { visible: true })).length === 0, {
    what: "the dialog closed",
  });
  assert.equal(shell.exitCode, null, "the shell goes on");
  assert.equal(
    d.logEntries().filter((l) => l.startsWith("güncelleme denetimi")).length,
    1,
    "one check, none scheduled with auto_update off",
  );
});
