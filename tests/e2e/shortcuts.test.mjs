// Global shortcuts on the real shell under Xvfb: key presses sent with xdotool (XTEST), the
// registrations read from the log, and another X client that holds a combination.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, otherClientGrab, sleep, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160/";
const HELD =
  "kısayol KAYIT HATASI CmdOrCtrl+Shift+E: another X client holds this key combination (BadAccess)";

// No capture tool on the shell's PATH, whatever this machine has installed: a screenshot press
// ends at once.
async function startShell(d, settings = {}) {
  d.writeSettings({ server_url: SERVICE, ...settings });
  const shell = d.launch([], { env: { PATH: "/nonexistent" } });
  const id = await d.waitForWindow("Orvan");
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the window in front" });
  return { shell, id };
}

async function stopShell(shell) {
  if (shell.exitCode !== null) return;
  process.kill(-shell.pid, "SIGTERM");
  await shell.exited;
}

// The registration lines, once there are `count` of them: the window may be on screen before
// the shell has finished registering.
const registered = (d, count) =>
  waitFor(
    () => {
      const lines = d.logEntries().filter((l) => l.startsWith("kısayol"));
      return lines.length >= count ? lines : null;
    },
    { what: `${count} registration lines` },
  );

test("the default toggle shortcut hides the window in front and brings it back; a release does nothing", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const { id } = await startShell(d);
  assert.deepEqual(await registered(d, 3), [
    "kısayol kayıtlı: CmdOrCtrl+Shift+E",
    "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
    "kısayol kayıtlı: CmdOrCtrl+Shift+S",
  ]);

  // One press and, a moment later (within the key-repeat delay), its release.
  await d.x("xdotool", [
    "keydown",
    "ctrl+shift+e",
    "sleep",
    "0.2",
    "keyup",
    "e",
    "keyup",
    "ctrl+shift",
  ]);
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden" });
  // A release that toggled would bring the window straight back.
  await sleep(700);
  assert.equal(await d.mapState(id), "IsUnMapped", "the release left the window hidden");

  await d.x("xdotool", ["key", "ctrl+shift+e"]);
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", { what: "shown" });
  await waitFor(async () => (await d.activeWindow()) === id, { what: "focused" });
});

test("the shell holds its combinations against other X clients, and an empty setting frees its key", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const first = await startShell(d);
  await registered(d, 3);
  assert.match(await otherClientGrab(t, d, "space", ["control", "shift"]), /^refused BadAccess/);
  await stopShell(first.shell);

  await startShell(d, { quick_shortcut: "  " });
  assert.deepEqual((await registered(d, 5)).slice(3), [
    "kısayol kayıtlı: CmdOrCtrl+Shift+E",
    "kısayol kayıtlı: CmdOrCtrl+Shift+S",
  ]);
  assert.equal(await otherClientGrab(t, d, "space", ["control", "shift"]), "grabbed");
});

test("a combination another X client holds is a registration error; the other shortcuts still act", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  assert.equal(await otherClientGrab(t, d, "e", ["control", "shift"]), "grabbed");
  const { shell, id } = await startShell(d);
  assert.deepEqual(await registered(d, 3), [
    HELD,
    "kısayol kayıtlı: CmdOrCtrl+Shift+Space",
    "kısayol kayıtlı: CmdOrCtrl+Shift+S",
  ]);

  // The screenshot press reaches the shell: with no portal and no tool here, the capture says so.
  await d.x("xdotool", ["key", "ctrl+shift+s"]);
  await waitFor(() => d.logEntries().some((l) => l.startsWith("ekran görüntüsü: ")), {
    what: "the screenshot press",
  });
  // The held combination goes to its holder, not to the shell.
  await d.x("xdotool", ["key", "ctrl+shift+e"]);
  await sleep(700);
  assert.equal(await d.mapState(id), "IsViewable");
  assert.equal(shell.exitCode, null, "the shell keeps running");
});

test("two settings with the same combination: only the first acts", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const { id } = await startShell(d, {
    toggle_shortcut: "Alt+F7",
    quick_shortcut: "alt+f7",
    screenshot_shortcut: "Ctrl+Nope",
  });
  assert.deepEqual(await registered(d, 3), [
    "kısayol kayıtlı: Alt+F7",
    "kısayol kayıtlı: alt+f7",
    'kısayol ÇÖZÜMLENEMEDİ Ctrl+Nope: bilinmeyen ad "Nope" (değiştiriciler: CmdOrCtrl, Ctrl, Shift, Alt, Super)',
  ]);

  await d.x("xdotool", ["key", "alt+F7"]);
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden" });
  await d.x("xdotool", ["key", "alt+F7"]);
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", { what: "shown" });
  // The second setting's action (the palette, not part of this shell yet) would log its absence.
  await sleep(500);
  assert.deepEqual(
    d.logEntries().filter((l) => l.startsWith("kısayol eylemi")),
    [],
  );
});

// The screenshot lines so far: each press of the screenshot shortcut adds one here.
const shots = (d) => d.logEntries().filter((l) => l.startsWith("ekran görüntüsü: ")).length;
// What the log says of the shortcuts after its first `from` such lines.
const shortcutLines = (d, from) =>
  d
    .logEntries()
    .filter((l) => l.startsWith("kısayol") || l.startsWith("klavye düzeni"))
    .slice(from);

// Presses the screenshot shortcut until the shell acts on it: the shell grabs the keys again a
// moment after the X server reports a new layout, and a press before then goes to the window in
// front.
async function pressScreenshotUntilTaken(d) {
  const before = shots(d);
  await waitFor(
    async () => {
      await d.x("xdotool", ["key", "ctrl+shift+s"]);
      await sleep(200);
      return shots(d) > before;
    },
    { what: "the screenshot shortcut on the new layout" },
  );
}

test("after a change of keyboard layout the shortcuts act on their keys' new places, and the old places do nothing", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const { id } = await startShell(d);
  await registered(d, 3);

  // Turkish F: E, S and Space are where the US layout has D, M and Space; its Ğ and I are
  // where E and S were.
  await d.x("setxkbmap", ["tr", "f"]);
  await pressScreenshotUntilTaken(d);
  await d.x("xdotool", ["key", "ctrl+shift+e"]);
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden" });
  await d.x("xdotool", ["key", "ctrl+shift+e"]);
  await waitFor(async () => (await d.activeWindow()) === id, { what: "shown and in front" });

  // The old places go to the window in front, as any other key.
  const taken = shots(d);
  await d.x("xdotool", ["key", "ctrl+shift+gbreve", "ctrl+shift+i"]);
  await sleep(700);
  assert.equal(await d.mapState(id), "IsViewable", "Ctrl+Shift+Ğ left the window alone");
  assert.equal(shots(d), taken, "Ctrl+Shift+I took no screenshot");

  await d.x("xdotool", ["key", "ctrl+shift+space"]);
  await waitFor(() => d.logEntries().includes("hızlı sor paleti"), { what: "the palette" });

  // Other programs may have the old places now; the new ones are the shell's.
  assert.equal(await otherClientGrab(t, d, "gbreve", ["control", "shift"]), "grabbed");
  assert.equal(await otherClientGrab(t, d, "i", ["control", "shift"]), "grabbed");
  assert.match(await otherClientGrab(t, d, "e", ["control", "shift"]), /^refused BadAccess/);
  assert.match(await otherClientGrab(t, d, "s", ["control", "shift"]), /^refused BadAccess/);
  // Every key found its place: the log has nothing to say beyond the first registration.
  assert.deepEqual(shortcutLines(d, 3), []);
});

test("a layout without a shortcut's key is logged once for that shortcut, and its return too", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const { id } = await startShell(d);
  await registered(d, 3);

  // Russian has no Latin letters; Space stays where it was.
  await d.x("setxkbmap", ["ru"]);
  const missing = (key) =>
    `klavye düzeni değişti: kısayol KAYIT HATASI CmdOrCtrl+Shift+${key}: no key of this keyboard produces ${key}`;
  await waitFor(() => shortcutLines(d, 3).length >= 2, { what: "the lost keys logged" });
  // The several reports of one change make no more lines.
  await sleep(700);
  assert.deepEqual(shortcutLines(d, 3), [missing("E"), missing("S")]);

  await d.x("setxkbmap", ["us"]);
  await waitFor(() => shortcutLines(d, 3).length >= 4, { what: "the keys' return logged" });
  await sleep(700);
  assert.deepEqual(shortcutLines(d, 5), [
    "klavye düzeni değişti: kısayol kayıtlı: CmdOrCtrl+Shift+E",
    "klavye düzeni değişti: kısayol kayıtlı: CmdOrCtrl+Shift+S",
  ]);
  await d.x("xdotool", ["key", "ctrl+shift+e"]);
  await waitFor(async () => (await d.mapState(id)) === "IsUnMapped", { what: "hidden" });
});
