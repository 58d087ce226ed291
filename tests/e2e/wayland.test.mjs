// The shell as a native Wayland client of a real, headless KWin: the service page in its main
// window, and the window state a compositor that tells no window positions leaves behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { TrayItem, waitFor } from "./harness.mjs";
import { KWinDesktop, kwinInstalled } from "./kwin.mjs";

const logged = (d, entry) => d.logEntries().filter((l) => l === entry).length;

const stateFile = (d) => path.join(d.configHome, "dev.orvan.desktop", ".window-state.json");

async function start(t, options = {}) {
  if (!kwinInstalled()) {
    t.skip("kwin_wayland is not installed");
    return null;
  }
  const d = await KWinDesktop.start(options);
  t.after(() => d.stop());
  d.writeSettings({ server_url: "http://127.0.0.1:48160/" });
  return d;
}

// Quits the shell through its tray menu, as a user would, and waits for its end.
async function quit(d, shell) {
  const [registration] = await waitFor(
    () => {
      const found = d.peerRecords("register");
      return found.length ? found : null;
    },
    { what: "the tray's registration" },
  );
  const tray = new TrayItem(d, registration.service);
  // Registration comes before the menu is exported; ask until the item is there.
  await waitFor(
    async () => {
      await tray.click("Çıkış");
      return true;
    },
    { what: "the quit item" },
  );
  const { code } = await shell.exited;
  assert.equal(code, 0, shell.output);
}

test("the shell starts natively on Wayland and its main window shows the service page", async (t) => {
  const d = await start(t);
  if (!d) return;
  const shell = d.launch();
  await waitFor(() => logged(d, "web: köprü hazır / composer=main") === 1, {
    what: "the bridge on the service page",
  });
  // The empty workspace is a single colour; the page in the window brings more.
  const shot = path.join(d.root, "workspace.ppm");
  await waitFor(async () => (await d.colours(await d.screenshot(shot))) > 1, {
    what: "the window on the screen",
  });
  assert.equal(shell.exitCode, null, shell.output);
});

test("on Wayland the window state keeps the size and invents no position", async (t) => {
  const d = await start(t, { peer: { watcher: true } });
  if (!d) return;
  const written = {
    main: {
      width: 900,
      height: 640,
      x: 300,
      y: 200,
      prev_x: 290,
      prev_y: 190,
      maximized: false,
      visible: true,
      decorated: true,
      fullscreen: false,
    },
  };
  mkdirSync(path.dirname(stateFile(d)), { recursive: true });
  writeFileSync(stateFile(d), JSON.stringify(written, null, 2));

  const shell = d.launch();
  await waitFor(() => logged(d, "web: köprü hazır / composer=main") === 1, {
    what: "the bridge on the service page",
  });
  await quit(d, shell);

  const saved = JSON.parse(readFileSync(stateFile(d), "utf8"));
  assert.deepEqual(saved, written);
  const errors = d.logEntries().filter((l) => /hata|error|başarısız|okunamadı/i.test(l));
  assert.deepEqual(errors, []);
});
