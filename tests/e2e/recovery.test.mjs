// A window outlives the process behind its page: killed web processes are replaced and the
// page loaded again, up to a bound; beyond it the shell's error page offers "Yeniden dene".
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { Desktop, sleep, waitFor, webProcesses } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160/";

function kill(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone meanwhile
    }
  }
}

const pageLoads = async (d) => (await d.requests()).filter((r) => r.path === "/").length;
const logged = (d, line) => d.logEntries().filter((l) => l === line).length;

async function startOnService() {
  const d = await Desktop.start();
  d.writeSettings({ server_url: SERVICE, fallback_local: false });
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");
  await waitFor(async () => (await pageLoads(d)) === 1, { what: "the service page" });
  // The service page's bridge is up: the window's process has settled.
  await waitFor(() => logged(d, "web: köprü hazır / composer=main") === 1, {
    what: "the service page's bridge",
  });
  return { d, shell, id };
}

// Kills the web processes there are now and waits for the window's page to be loaded again.
async function killAndWaitForReload(d, shell, ended) {
  const loads = await pageLoads(d);
  const before = webProcesses(shell);
  assert.ok(before.length > 0, "the shell has web processes");
  kill(before);
  await waitFor(() => logged(d, "web süreci sonlandı: main (çöktü)") === ended, {
    what: `end #${ended} in the log`,
  });
  await waitFor(async () => (await pageLoads(d)) === loads + 1, { what: "the page again" });
  await waitFor(() => webProcesses(shell).some((pid) => !before.includes(pid)), {
    what: "a new web process",
  });
}

test("a killed web process of the main window is replaced and the service page loaded again", async (t) => {
  const { d, shell } = await startOnService();
  t.after(() => d.stop());

  await killAndWaitForReload(d, shell, 1);
  assert.equal(logged(d, "sayfa yeniden yükleniyor: main"), 1);
  assert.equal(shell.exitCode, null, "the shell keeps running");
  assert.equal((await d.windows("Orvan")).length, 1, "the same single window");
});

test("beyond three reloads a minute the error page comes, and Yeniden dene brings the page back", async (t) => {
  const { d, shell, id } = await startOnService();
  t.after(() => d.stop());

  for (let end = 1; end <= 3; end++) await killAndWaitForReload(d, shell, end);

  const loads = await pageLoads(d);
  kill(webProcesses(shell));
  await waitFor(() => logged(d, "hata sayfası açılıyor: main") === 1, {
    what: "the error page in the log",
  });
  // The error page draws its message in the failure colour.
  await d.waitForFailureBlock(id);
  await sleep(2000);
  assert.equal(await pageLoads(d), loads, "the service page is not asked for again");

  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  // "Yeniden dene" is the only control on the page.
  await d.x("xdotool", ["key", "Tab", "Return"]);
  await waitFor(async () => (await pageLoads(d)) === loads + 1, {
    what: "the service page after Yeniden dene",
  });
  assert.equal(logged(d, "web süreci sonlandı: main (çöktü)"), 4);
});

// The local pages' background (web/src/style.css): once the settings page shows it, its web
// process has started and answered. WebKit aborts the whole shell when a web process dies
// before it has reported back to the shell ("readPIDFromPeer: Unexpected short read"), so
// the kill waits for that.
const LOCAL_BACKGROUND = "#0b0d10";

async function waitUntilDrawn(d, id, what) {
  const shot = path.join(d.root, `window-${id}.png`);
  await waitFor(
    async () => (await d.pixelsOfColour(await d.screenshot(shot, id), LOCAL_BACKGROUND)) > 10000,
    { what },
  );
}

test("the settings window comes back after its web process is killed", async (t) => {
  const { d, shell, id } = await startOnService();
  t.after(() => d.stop());

  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await d.x("xdotool", ["key", "ctrl+comma"]);
  const settings = await d.waitForWindow("Orvan Ayarları");
  await waitUntilDrawn(d, settings, "the settings page");

  // Which process serves which window cannot be seen from outside: all of them go.
  const before = webProcesses(shell);
  kill(before);
  for (const label of ["settings", "main"]) {
    await waitFor(() => logged(d, `web süreci sonlandı: ${label} (çöktü)`) === 1, {
      what: `the end of ${label} in the log`,
    });
    await waitFor(() => logged(d, `sayfa yeniden yükleniyor: ${label}`) === 1, {
      what: `the reload of ${label} in the log`,
    });
  }
  await waitFor(() => webProcesses(shell).filter((pid) => !before.includes(pid)).length >= 2, {
    what: "new web processes for both windows",
  });
  assert.equal(shell.exitCode, null, "the shell keeps running");
  assert.deepEqual(await d.windows("Orvan Ayarları"), [settings], "the same settings window");
});
