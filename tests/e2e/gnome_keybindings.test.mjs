// GNOME's custom keybindings written by the real shell at the settings page's button: a
// headless KWin without the desktop portal stands in for a Wayland session that offers no
// global shortcuts, the shell is told it runs on GNOME, and GSettings keeps its values in a
// key file under the test's HOME, read back with the gsettings tool.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { realpathSync } from "node:fs";
import { BINARY, waitFor } from "./harness.mjs";
import { KWinDesktop, kwinInstalled } from "./kwin.mjs";

const LIST = "org.gnome.settings-daemon.plugins.media-keys";
const ENTRY = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const FOLDER = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
const USERS = `${FOLDER}custom0/`;
const OURS = ["toggle", "quick", "screenshot"].map((id) => `${FOLDER}orvan-desktop-${id}/`);
const GSETTINGS_ENV = { GSETTINGS_BACKEND: "keyfile" };

const gsettings = (d, ...args) =>
  new Promise((resolve, reject) => {
    execFile("gsettings", args, { env: d.env(GSETTINGS_ENV) }, (err, stdout, stderr) => {
      if (err) reject(new Error(`gsettings ${args.join(" ")}: ${stderr || err.message}`));
      else resolve(stdout.trim());
    });
  });

// The list as GVariant text prints it: ['a', 'b'].
const listText = (paths) => `[${paths.map((p) => `'${p}'`).join(", ")}]`;
const entry = async (d, path) => {
  const read = (key) => gsettings(d, "get", `${ENTRY}:${path}`, key);
  return {
    name: await read("name"),
    command: await read("command"),
    binding: await read("binding"),
  };
};

test("on GNOME without other shortcuts the settings page adds the three keybindings, takes them out again and a save updates them", async (t) => {
  if (!kwinInstalled()) {
    t.skip("kwin_wayland is not installed");
    return;
  }
  const d = await KWinDesktop.start({ portal: false });
  t.after(() => d.stop());
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  // The user's own keybinding, there before the shell.
  await gsettings(d, "set", LIST, "custom-keybindings", listText([USERS]));
  await gsettings(d, "set", `${ENTRY}:${USERS}`, "binding", "<Super>t");
  await gsettings(d, "set", `${ENTRY}:${USERS}`, "command", "gnome-terminal");

  d.launch([], { env: { ...GSETTINGS_ENV, XDG_CURRENT_DESKTOP: "ubuntu:GNOME" } });
  await waitFor(() => d.logEntries().some((l) => l.startsWith("genel kısayollar kullanılamıyor")), {
    what: "no shortcut service",
  });
  // Nothing is written at start.
  assert.equal(await gsettings(d, "get", LIST, "custom-keybindings"), listText([USERS]));

  const settings = d.launch(["orvan://settings"]);
  assert.equal((await settings.exited).code, 0, settings.output);
  await waitFor(() => d.logEntries().includes("web: ayarlar: genel kısayol yok"), {
    what: "the settings page without a shortcut service",
  });
  await waitFor(async () => (await d.waitForToplevel("Orvan Ayarları")).active, {
    what: "the settings window active",
  });
  // The address, three presets, three boxes, the three shortcut fields, then the button.
  await d.pressKeys(...Array(11).fill("tab"), "space");
  await waitFor(() => d.logEntries().includes("GNOME kısayolları eklendi"), {
    what: "the keybindings added",
  });
  assert.equal(await gsettings(d, "get", LIST, "custom-keybindings"), listText([USERS, ...OURS]));
  const quick = await entry(d, OURS[1]);
  assert.equal(quick.binding, "'<Control><Shift>space'");
  assert.equal(quick.name, "'Orvan: Hızlı Sor'");
  // A build tree's program is its own stable path.
  assert.equal(quick.command, `'${realpathSync(BINARY)} orvan://quick'`);
  assert.equal((await entry(d, OURS[0])).binding, "'<Control><Shift>e'");
  assert.equal((await entry(d, OURS[2])).binding, "'<Control><Shift>s'");

  // A second press updates, it does not add.
  await d.pressKeys("space");
  await waitFor(
    () => d.logEntries().filter((l) => l === "GNOME kısayolları eklendi").length === 2,
    {
      what: "the second press",
    },
  );
  assert.equal(await gsettings(d, "get", LIST, "custom-keybindings"), listText([USERS, ...OURS]));

  // The keyboard stays on the button; the next stop takes them out.
  await d.pressKeys("tab", "space");
  await waitFor(() => d.logEntries().includes("GNOME kısayolları kaldırıldı"), {
    what: "the keybindings removed",
  });
  assert.equal(await gsettings(d, "get", LIST, "custom-keybindings"), listText([USERS]));
  assert.equal((await entry(d, OURS[1])).binding, "''");
  assert.deepEqual(await entry(d, USERS), {
    name: "''",
    command: "'gnome-terminal'",
    binding: "'<Super>t'",
  });

  // Added again, a saved change of a shortcut moves our entry with it: the field before the
  // button takes the new keys, the next stop is the button again, Ctrl+S saves.
  await d.pressKeys("space");
  await waitFor(
    () => d.logEntries().filter((l) => l === "GNOME kısayolları eklendi").length === 3,
    {
      what: "added again",
    },
  );
  await d.pressKeys("shift+tab", "ctrl+alt+k", "tab", "ctrl+s");
  await waitFor(() => d.logEntries().includes("GNOME kısayolları güncellendi"), {
    what: "the entries updated by the save",
  });
  assert.equal((await entry(d, OURS[2])).binding, "'<Control><Alt>k'");
  assert.equal((await entry(d, OURS[1])).binding, "'<Control><Shift>space'");
  assert.equal(await gsettings(d, "get", LIST, "custom-keybindings"), listText([USERS, ...OURS]));
});
