// The tray on the real shell: a StatusNotifierItem registered with the test
// watcher and driven over D-Bus like a panel would, and the XEmbed fallback in a
// real system tray.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { BINARY, Desktop, waitFor } from "./harness.mjs";

// One of the sizes the build renders from the product icon, beside the executable's folder.
const ICON_48 = path.join(path.dirname(BINARY), "../icons/48x48/apps/dev.orvan.desktop.png");

async function startWithTray(settings = {}) {
  const d = await Desktop.start({ peer: { watcher: true, notifications: true } });
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", ...settings });
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");
  const tray = await d.trayItem();
  return { d, shell, id, tray };
}

test("the tray registers as a StatusNotifierItem with its id, tooltip, icon and menu", async (t) => {
  const { d, tray } = await startWithTray();
  t.after(() => d.stop());
  assert.match(await tray.property("Id"), /'orvan-tray'/);
  assert.match(await tray.property("ToolTip"), /'Orvan — ajan filosu'/);
  // Every size a panel may draw it at, not one small image it would blur.
  const pixmaps = [...(await tray.property("IconPixmap")).matchAll(/\((\d+), (\d+), \[/g)];
  assert.deepEqual(
    pixmaps.map(([, w, h]) => `${w}x${h}`),
    ["16x16", "22x22", "24x24", "32x32", "48x48", "64x64"],
  );
  // No icon theme here has it: a name the panel cannot find would leave it drawing nothing.
  assert.match(await tray.property("IconName"), /^\(<''>,\)/);
  assert.deepEqual(
    Object.values(await tray.menu()),
    [
      "Orvan\\'yi Göster",
      "Hızlı Sor",
      "Ekran Görüntüsünü Sohbete Ekle",
      "Studio\\'yu Aç",
      "Yenile",
      "Ayarlar…",
      "Güncellemeleri Denetle…",
      "Çıkış",
    ].map((l) => l.replace(/\\'/g, "'")),
  );
});

test("with the icon in the user's icon theme the item names it for the panel", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  t.after(() => d.stop());
  const apps = path.join(d.dataHome, "icons/hicolor/48x48/apps");
  mkdirSync(apps, { recursive: true });
  copyFileSync(ICON_48, path.join(apps, "dev.orvan.desktop.png"));
  d.writeSettings({ server_url: "http://127.0.0.1:48160/" });
  d.launch();
  const tray = await d.trayItem();
  assert.match(await tray.property("IconName"), /^\(<'dev\.orvan\.desktop'>,\)/);
});

test("Activate hides the window in front and brings it back focused", async (t) => {
  const { d, id, tray } = await startWithTray();
  t.after(() => d.stop());
  await waitFor(async () => (await d.activeWindow()) === id, {
    what: "the window in front",
  });

  await tray.call("Activate", "0", "0");
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", {
    what: "hidden",
  });
  await tray.call("Activate", "0", "0");
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "shown",
  });
  await waitFor(async () => (await d.activeWindow()) === id, {
    what: "focused",
  });

  // The context-menu request of the panel does not toggle.
  await tray.call("ContextMenu", "0", "0");
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await d.mapState(id), "IsViewable");
});

test("the menu reloads without showing, opens Studio, and quits with code 0", async (t) => {
  const { d, shell, id, tray } = await startWithTray();
  t.after(() => d.stop());
  const loads = async (path) => (await d.requests()).filter((r) => r.path === path).length;
  await waitFor(async () => (await loads("/")) === 1, {
    what: "the service page",
  });

  await d.closeToTray(id); // close_to_tray: hidden
  await tray.click("Yenile");
  await waitFor(async () => (await loads("/")) === 2, { what: "the reload" });
  assert.equal(await d.mapState(id), "IsUnMapped", "reload does not show the window");

  await tray.click("Studio'yu Aç");
  await waitFor(async () => (await loads("/studio")) === 1, { what: "Studio" });
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "shown",
  });

  await tray.click("Çıkış");
  const { code } = await shell.exited;
  assert.equal(code, 0);
});

test("a new unread count reaches the panel: NewToolTip, and the tooltip read back is the new one", async (t) => {
  const { d, id, tray } = await startWithTray();
  t.after(() => d.stop());
  await waitFor(() => d.logEntries().includes("web: bildirim yoklama ok: 0 öğe"), {
    what: "the bridge's first poll",
  });
  await d.closeToTray(id); // counts are kept while the page is in the background
  await d.addFeedItem({ id: "t1", text: "Derleme bitti" });
  await waitFor(async () => (await tray.tooltip()) === "Orvan — 1 bekleyen", {
    what: "the new tooltip",
    timeout: 30000,
  });
  // A panel reads the tooltip again only when the item says it changed, so the
  // signal must come, and come after the new text is in place.
  await waitFor(() => tray.signals("NewToolTip").some((s) => s.text === "Orvan — 1 bekleyen"), {
    what: "NewToolTip with the new text behind it",
  });
});

test("the settings item opens the settings window", async (t) => {
  const { d, tray } = await startWithTray();
  t.after(() => d.stop());
  await tray.click("Ayarlar…");
  await d.waitForWindow("Orvan Ayarları");
  assert.ok(d.logEntries().includes("ayarlar penceresi"));
});

test("without a StatusNotifierWatcher the icon sits in the XEmbed tray and a click toggles", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.spawnTool("trayer", [
    "--edge",
    "top",
    "--align",
    "right",
    "--widthtype",
    "request",
    "--height",
    "24",
    "--SetDockType",
    "true",
  ]);
  d.writeSettings({ server_url: "http://127.0.0.1:48160/" });
  d.launch();
  const id = await d.waitForWindow("Orvan");
  await waitFor(async () => (await d.activeWindow()) === id, {
    what: "the window in front",
  });

  // GTK gives the embedded icon window the tray id as its class.
  const icon = await waitFor(
    async () => {
      const out = await d.x("xdotool", ["search", "--classname", "^orvan-tray$"]);
      return out.split("\n").filter(Boolean).map(Number)[0] ?? null;
    },
    { what: "the status icon in the tray" },
  );
  const clickIcon = () =>
    d.x("xdotool", ["mousemove", "--window", String(icon), "5", "5", "click", "1"]);
  // The icon window exists before the tray has embedded and mapped it.
  await waitFor(async () => (await d.mapState(icon)) === "IsViewable", {
    what: "the icon mapped in the tray",
  });
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the window in front" });
  await waitFor(() => d.panelShowsTray(), { what: "the shell to know its icon is in the tray" });
  await clickIcon();
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", {
    what: "hidden by the click",
  });
  await clickIcon();
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "shown by the click",
  });
});

test("without a panel closing minimises the window; panels coming and going are followed", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", close_to_tray: true });
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");
  const tray = () => d.logEntries().filter((l) => l.startsWith("tepsi: "));
  // Closes until the window manager took the request (a freshly mapped window may drop it).
  const closeUntil = (state, what) =>
    waitFor(
      async () => {
        if ((await d.mapState(id)) === "IsUnMapped") return true;
        await d.closeWindow(id);
        return false;
      },
      { what, interval: 500 },
    ).then(async () => assert.equal(await d.wmState(id), state, what));
  const bringBack = async () => {
    await d.launch().exited;
    await waitFor(async () => (await d.mapState(id)) === "IsViewable", { what: "shown again" });
  };

  // No watcher and no XEmbed tray: hidden, the window could not be got back.
  await closeUntil("Iconic", "minimised without a panel");
  assert.equal(shell.exitCode, null, "still running");
  assert.deepEqual(tray(), []);
  // The settings page says why its switch does nothing here.
  await d.launch(["orvan://settings"]).exited;
  await waitFor(() => d.logEntries().includes("web: ayarlar: simgeyi gösteren panel yok"), {
    what: "the settings page's note",
  });

  await d.startPeer({ watcher: true });
  await waitFor(() => d.panelShowsTray(), { what: "the icon in the new panel" });
  await bringBack();
  await closeUntil(null, "hidden in the tray");

  await d.stopPeer();
  await waitFor(() => !d.panelShowsTray(), { what: "the panel gone" });
  await bringBack();
  await closeUntil("Iconic", "minimised once the panel went");
  assert.deepEqual(tray(), ["tepsi: simge panelde", "tepsi: simgeyi gösteren panel yok"]);
  assert.equal(shell.exitCode, null, "still running");
});
