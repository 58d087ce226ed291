// The settings window on the real shell: opened by a second start with the settings link,
// driven with xdotool key presses and clicks, observed through the settings file, the log,
// other X clients' grabs and the autostart folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  realpathSync,
} from "node:fs";
import path from "node:path";
import { BINARY, Desktop, otherClientGrab, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160/";
const TITLE = "Orvan Ayarları";

const key = (d, ...keys) => d.x("xdotool", ["key", "--clearmodifiers", "--delay", "80", ...keys]);
const typeText = (d, text) => d.x("xdotool", ["type", "--delay", "40", text]);

const logged = (d, line) => d.logEntries().includes(line);
const waitForLog = (d, line) => waitFor(() => logged(d, line), { what: `log line "${line}"` });

// Starts the shell (optionally another copy of it) and opens its settings window the way a
// link does; resolves once the page has loaded and its window is in front.
async function openSettings(d, program = BINARY) {
  d.writeSettings({ server_url: SERVICE, fallback_local: false });
  const shell = d.launch([], { program });
  await d.waitForWindow("Orvan");
  await waitFor(() => d.logEntries().filter((l) => l.startsWith("kısayol")).length >= 3, {
    what: "the first registrations",
  });
  const second = d.launch(["orvan://settings"], { program });
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
  const id = await d.waitForWindow(TITLE);
  await waitForLog(d, "web: ayarlar: hazır");
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the settings in front" });
  return { shell, id };
}

const readSettings = (d) => JSON.parse(readFileSync(d.settingsFile, "utf8"));

test("a shortcut and an address changed in the window are saved, written and grabbed at once", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const { id } = await openSettings(d);
  const before = d.logEntries().length;

  // The address field comes first in the page; the toggle shortcut's field seven stops later.
  await key(d, "Tab", "ctrl+a");
  await typeText(d, "orvan-test.example");
  await key(d, "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab");
  // Pressed in this order, recorded in the fixed order.
  await key(d, "shift+alt+ctrl+k");
  // A click on the page's margin takes the focus off the field, so Ctrl+S only saves.
  await d.x("xdotool", ["mousemove", "--window", String(id), "6", "6", "click", "1"]);
  await key(d, "ctrl+s");

  await waitForLog(d, "ayarlar kaydedildi: https://orvan-test.example/");
  const after = await waitFor(
    () => {
      const lines = d.logEntries().slice(before);
      const saved = lines.indexOf("ayarlar kaydedildi: https://orvan-test.example/");
      const again = lines.slice(saved).filter((l) => l.startsWith("kısayol"));
      return again.length >= 3 ? again : null;
    },
    { what: "the registrations after the save" },
  );
  assert.deepEqual(after, [
    "kısayol kayıtlı: CmdOrCtrl+Alt+Shift+K",
    "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
    "kısayol kayıtlı: CmdOrCtrl+Shift+S",
  ]);
  assert.deepEqual(readSettings(d), {
    server_url: "https://orvan-test.example/",
    fallback_local: false,
    notifications: true,
    badge: true,
    toggle_shortcut: "CmdOrCtrl+Alt+Shift+K",
    quick_shortcut: "CmdOrCtrl+Shift+Space",
    screenshot_shortcut: "CmdOrCtrl+Shift+S",
    auto_update: true,
    close_to_tray: true,
  });
  // The shell now holds the new combination and has let go of the old one.
  assert.match(await otherClientGrab(t, d, "k", ["control", "alt", "shift"]), /^refused BadAccess/);
  assert.equal(await otherClientGrab(t, d, "e", ["control", "shift"]), "grabbed");

  // Escape hides the window without saving.
  const writes = d.logEntries().filter((l) => l.startsWith("ayarlar kaydedildi")).length;
  await key(d, "Escape");
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden" });
  assert.equal(d.logEntries().filter((l) => l.startsWith("ayarlar kaydedildi")).length, writes);
});

test("the start-at-login box writes and removes the desktop's autostart entry", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  // A copy of the program in a folder whose name needs quoting in the entry's Exec line.
  const folder = path.join(d.root, "Orvan $Test");
  mkdirSync(folder);
  const program = path.join(folder, "orvan-desktop");
  copyFileSync(BINARY, program);
  chmodSync(program, 0o755);
  const entry = path.join(d.configHome, "autostart", "dev.orvan.desktop.desktop");

  await openSettings(d, program);
  // From the end of the page backwards: Kaydet, the sign-out, the permissions' reset, the
  // update check, two boxes, then this one.
  await key(
    d,
    "shift+Tab",
    "shift+Tab",
    "shift+Tab",
    "shift+Tab",
    "shift+Tab",
    "shift+Tab",
    "shift+Tab",
    "space",
    "ctrl+s",
  );
  await waitFor(() => existsSync(entry), { what: "the autostart entry" });
  const text = readFileSync(entry, "utf8");
  const exec = /^Exec=(.*)$/m.exec(text)?.[1];
  const real = realpathSync(program);
  assert.equal(exec, `"${real.replaceAll("$", () => "\\\\$")}"`);
  assert.doesNotMatch(text, /^Hidden=true/m);
  await new Promise((resolve, reject) =>
    execFile("desktop-file-validate", [entry], (err, stdout, stderr) =>
      err ? reject(new Error(stdout + stderr)) : resolve(),
    ),
  );

  // The box is still focused: switching it off and saving removes the entry.
  await key(d, "space", "ctrl+s");
  await waitFor(() => !existsSync(entry), { what: "the entry removed" });
  assert.equal(d.logEntries().filter((l) => l.startsWith("ayarlar kaydedildi")).length, 2);
});
