// Permission requests of pages on the real shell: the demo service's permission page asks for
// the microphone (WebKit's mock capture devices stand in for real ones under Xvfb), the location
// or notifications and reports what it got; the test answers the native prompt with key presses
// and reads the log, the permissions file and the test notification server's record.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import { Desktop, OTHER_UID, TrayItem, sleep, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160";
const PROMPT = "Orvan izin isteği";
const MOCK = { ORVAN_MOCK_CAPTURE_DEVICES: "1" };

const permissionPage = (ask, origin = SERVICE) => `${origin}/__demo/permission/${ask}`;
const framePage = (src) => `${SERVICE}/__demo/frame?src=${encodeURIComponent(src)}`;
const key = (d, ...keys) => d.x("xdotool", ["key", "--clearmodifiers", "--delay", "80", ...keys]);
const permissionsFile = (d) => path.join(d.configHome, "dev.orvan.desktop", "permissions.json");

// Quits `shell` through its own tray item (named after its process).
async function quit(d, shell) {
  const registration = await waitFor(
    () => d.peerRecords("register").find((r) => r.service.includes(`-${shell.pid}-`)),
    { what: "the tray's registration" },
  );
  assert.equal(await d.quitFromTray(shell, new TrayItem(d, registration.service)), 0, shell.output);
}

// The reports of permission pages, oldest first, from `since` on.
async function outcomes(d, since = 0) {
  return (await d.reports()).slice(since).map((r) => ({ port: r.port, ...r.report }));
}

async function nextOutcome(d, since) {
  const [first] = await waitFor(
    async () => {
      const found = await outcomes(d, since);
      return found.length ? found : null;
    },
    { what: "the permission page's report" },
  );
  return first;
}

// The prompt, once it is in front; answered with its access keys (Alt+H ticks "Bu kararı
// hatırla", Alt+V is "İzin ver", Alt+R "Reddet").
async function answerPrompt(d, keys) {
  const id = await d.waitForWindow(PROMPT);
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the prompt in front" });
  await key(d, ...keys);
  await waitFor(async () => (await d.windows(PROMPT, { visible: true })).length === 0, {
    what: "the prompt to close",
  });
}

// Leads the running shell's main window to `path` of the service with a second start.
async function visit(d, pagePath) {
  const second = d.launch([`orvan://open?path=${encodeURIComponent(pagePath)}`]);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
}

const logged = (d, line) => d.logEntries().includes(line);
const readPermissions = (d) => JSON.parse(readFileSync(permissionsFile(d), "utf8"));

// A click into the main window's page: the user's gesture some requests need.
async function clickPage(d) {
  const id = await d.waitForWindow("Orvan");
  await d.x("xdotool", ["mousemove", "--window", String(id), "400", "300", "click", "1"]);
}

// WebKit keeps a capture permission it was given for the rest of the run: whether the shell
// answers from its file shows after a new start.
test("the service's microphone request is put to the user; a remembered answer stands until reset", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160], peer: { watcher: true } });
  t.after(() => d.stop());
  d.writeSettings({ server_url: permissionPage("microphone"), fallback_local: false });
  let shell = d.launch([], { env: MOCK });

  // Denied once: the page hears so, nothing is written; the next load asks again.
  await answerPrompt(d, ["alt+r"]);
  assert.equal((await nextOutcome(d, 0)).outcome, "denied");
  assert.ok(logged(d, "izin reddedildi: http://127.0.0.1:48160 mikrofon"));
  assert.equal(existsSync(permissionsFile(d)), false);
  // Allowed and remembered.
  await visit(d, "/__demo/permission/microphone");
  await answerPrompt(d, ["alt+h", "alt+v"]);
  assert.equal((await nextOutcome(d, 1)).outcome, "granted");
  assert.deepEqual(readPermissions(d), { "http://127.0.0.1:48160": { microphone: "allow" } });
  await quit(d, shell);

  // The next run answers from the file: the page gets it with nobody answering a prompt.
  shell = d.launch([], { env: MOCK });
  assert.equal((await nextOutcome(d, 2)).outcome, "granted");
  assert.ok(logged(d, "izin isteği: http://127.0.0.1:48160 mikrofon: hatırlanan izin"));
  assert.deepEqual(await d.windows(PROMPT), []);

  // "İzinleri sıfırla" on the settings page (before the sign-out and "Kaydet") forgets it.
  const second = d.launch(["orvan://settings"]);
  assert.equal((await second.exited).code, 0, second.output);
  const settings = await d.waitForWindow("Orvan Ayarları");
  await waitFor(() => logged(d, "web: ayarlar: hazır"), { what: "the settings page" });
  await d.x("xdotool", ["windowactivate", "--sync", String(settings)]);
  await waitFor(async () => (await d.activeWindow()) === settings, { what: "the settings" });
  await key(d, "shift+Tab", "shift+Tab", "shift+Tab", "space");
  await waitFor(() => logged(d, "izinler sıfırlandı"), { what: "the reset" });
  assert.equal(existsSync(permissionsFile(d)), false);
  await quit(d, shell);

  shell = d.launch([], { env: MOCK });
  await answerPrompt(d, ["alt+r"]);
  assert.equal((await nextOutcome(d, 3)).outcome, "denied");
});

test("Escape, Enter, Space and closing the prompt each refuse, and nothing is remembered", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160] });
  t.after(() => d.stop());
  d.writeSettings({ server_url: permissionPage("microphone"), fallback_local: false });
  d.launch([], { env: MOCK });
  const ways = [
    ["Escape", (d) => answerPrompt(d, ["Escape"])],
    ["Enter", (d) => answerPrompt(d, ["Return"])],
    // The keyboard starts on "Reddet": a space meant for the page refuses.
    ["Space", (d) => answerPrompt(d, ["space"])],
    [
      "the window's close",
      async (d) => {
        const id = await d.waitForWindow(PROMPT);
        await waitFor(
          async () => {
            if ((await d.windows(PROMPT, { visible: true })).length === 0) return true;
            await d.closeWindow(id);
            return false;
          },
          { what: "the prompt to close", interval: 500 },
        );
      },
    ],
  ];
  for (const [index, [way, answer]] of ways.entries()) {
    if (index > 0) await visit(d, "/__demo/permission/microphone");
    await answer(d);
    assert.equal((await nextOutcome(d, index)).outcome, "denied", way);
  }
  assert.equal(existsSync(permissionsFile(d)), false);
});

test("the web Notification API asks through the same prompt and shows desktop notifications", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160], peer: { notifications: true } });
  t.after(() => d.stop());
  d.writeSettings({ server_url: permissionPage("notification"), fallback_local: false });
  d.launch();
  await waitFor(
    () => d.logEntries().some((l) => l.startsWith("web: köprü hazır /__demo/permission")),
    {
      what: "the permission page",
    },
  );
  await clickPage(d);
  await answerPrompt(d, ["alt+v"]);
  assert.equal((await nextOutcome(d, 0)).outcome, "granted");
  const [sent] = await waitFor(
    () => {
      const found = d.peerRecords("notify").filter((n) => n.summary === "Demo bildirimi");
      return found.length ? found : null;
    },
    { what: "the page's notification" },
  );
  assert.equal(sent.body, "izin verildi");
  // Given once, not remembered.
  assert.equal(existsSync(permissionsFile(d)), false);
});

test("requests of frames of other origins get no prompt and are denied", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48161] });
  t.after(() => d.stop());
  // An entry for the other origin in the file gives it nothing either.
  mkdirSync(path.dirname(permissionsFile(d)), { recursive: true });
  writeFileSync(
    permissionsFile(d),
    JSON.stringify({ "http://127.0.0.1:48161": { microphone: "allow", geolocation: "allow" } }),
  );
  d.writeSettings({
    server_url: `${SERVICE}/__demo/permission-frame/48161/microphone`,
    fallback_local: false,
  });
  d.launch([], { env: MOCK });
  const frame = await nextOutcome(d, 0);
  assert.deepEqual([frame.port, frame.top, frame.outcome], [48161, false, "denied"]);

  await visit(d, "/__demo/permission-frame/48161/geolocation");
  const located = await nextOutcome(d, 1);
  assert.deepEqual([located.port, located.outcome], [48161, "denied"]);

  await visit(d, "/__demo/permission-frame/48161/notification");
  await waitFor(
    () => d.logEntries().some((l) => l.includes("permission-frame/48161/notification")),
    {
      what: "the frame page",
    },
  );
  await sleep(1000);
  await clickPage(d);
  const notified = await nextOutcome(d, 2);
  assert.deepEqual([notified.port, notified.outcome], [48161, "denied"]);
  assert.deepEqual(await d.windows(PROMPT), []);
  // WebKit's Permissions Policy refused them in the page: none reached the shell.
  assert.deepEqual(
    d.logEntries().filter((l) => l.startsWith("izin")),
    [],
  );
});

// Any local user may listen on the service's loopback ports while the service is not running:
// such a server's pages reach the shell's permission handler, which denies them unasked, also
// against a remembered yes for that origin.
const asOtherUser = { skip: process.getuid() !== 0 && "acting as another user needs root" };

test("a loopback server of another user gets no prompt and is denied", asOtherUser, async (t) => {
  const d = await Desktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  await d.startDemo([48160], [], { uid: OTHER_UID });
  mkdirSync(path.dirname(permissionsFile(d)), { recursive: true });
  writeFileSync(
    permissionsFile(d),
    JSON.stringify({ "http://127.0.0.1:48160": { microphone: "allow" } }),
  );
  d.writeSettings({ server_url: permissionPage("microphone"), fallback_local: false });
  d.launch([], { env: MOCK });
  // The start page does not go there; a link leads the window there all the same.
  await waitFor(
    () => logged(d, `yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 (uid ${OTHER_UID})`),
    { what: "the start page's refusal" },
  );
  await visit(d, "/__demo/permission/microphone");
  assert.equal((await nextOutcome(d, 0)).outcome, "denied");
  assert.ok(logged(d, "izin isteği: http://127.0.0.1:48160 mikrofon: hizmetin sayfası değil"));
  assert.deepEqual(await d.windows(PROMPT), []);
});
