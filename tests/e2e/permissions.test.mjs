// Permission requests of pages on the real shell: the demo service's permission page asks for
// the microphone (WebKit's mock capture devices stand in for real ones under Xvfb), the location
// or notifications and reports what it got; the test answers the native prompt with key presses
// and reads the log, the permissions file and the test notification server's record.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync, mkdirSync } from "node:fs";
import path from "node:path";
import {
  Desktop,
  OTHER_UID,
  TrayItem,
  buildProgram,
  collectJsonLines,
  sleep,
  waitFor,
} from "./harness.mjs";
import { PICTURE_PNG } from "../../tools/demo-service/pages.mjs";

const SERVICE = "http://127.0.0.1:48160";
const PROMPT = "Orvan izin isteği";
const MOCK = { ORVAN_MOCK_CAPTURE_DEVICES: "1" };
const CLIPBOARD_OWNER = buildProgram("ORVAN_CLIPBOARD_OWNER", "tests/clipboard-owner");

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

// The outcomes the permission pages reported, oldest first, from the `since`th on.
async function outcomes(d, since = 0) {
  return (await d.reports())
    .filter((r) => r.report.outcome !== undefined)
    .slice(since)
    .map((r) => ({ port: r.port, ...r.report }));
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

// How long the prompt's accepting button and check box take no input after it appears.
const ARMING_MS = 1000;

// The prompt, once it is in front; answered with its access keys (Alt+H ticks "Bu kararı
// hatırla", Alt+V is "İzin ver", Alt+R "Reddet") once it takes them, or at once (`early`).
async function answerPrompt(d, keys, { early = false } = {}) {
  const id = await d.waitForWindow(PROMPT);
  const shown = Date.now();
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the prompt in front" });
  if (!early) await sleep(shown + ARMING_MS + 300 - Date.now());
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
    // Refusing is at hand from the start.
    ["Escape", (d) => answerPrompt(d, ["Escape"], { early: true })],
    ["Enter", (d) => answerPrompt(d, ["Return"], { early: true })],
    // The keyboard starts on "Reddet": a space meant for the page refuses.
    ["Space", (d) => answerPrompt(d, ["space"], { early: true })],
    ["Alt+R", (d) => answerPrompt(d, ["alt+r"], { early: true })],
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

// The prompt's placements, as the shell logs them with G_MESSAGES_DEBUG=orvan, oldest first:
// the prompt's and its "İzin ver" button's screen rectangles and the pointer.
const DEBUG = { G_MESSAGES_DEBUG: "orvan" };
function placements(shell) {
  const line =
    /prompt (-?\d+),(-?\d+) (\d+)x(\d+) accept (-?\d+),(-?\d+) (\d+)x(\d+) pointer (-?\d+),(-?\d+)/g;
  return [...shell.output.matchAll(line)].map((m) => {
    const [x, y, width, height, ax, ay, aw, ah, px, py] = m.slice(1).map(Number);
    return {
      prompt: { x, y, width, height },
      accept: { x: ax, y: ay, width: aw, height: ah },
      pointer: { x: px, y: py },
    };
  });
}
const inside = (r, p) => p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
const centre = (r) => ({ x: r.x + Math.floor(r.width / 2), y: r.y + Math.floor(r.height / 2) });

async function shellValues(d, args) {
  const out = await d.x("xdotool", args);
  return Object.fromEntries(
    out
      .split("\n")
      .filter((l) => l.includes("="))
      .map((l) => l.split("="))
      .map(([k, v]) => [k, Number(v)]),
  );
}
const pointerAt = async (d) => {
  const { X, Y } = await shellValues(d, ["getmouselocation", "--shell"]);
  return { x: X, y: Y };
};
const moveTo = (d, { x, y }) => d.x("xdotool", ["mousemove", String(x), String(y)]);

async function lastPlacement(d, shell) {
  const [last] = await waitFor(
    () => {
      const found = placements(shell);
      return found.length ? found.slice(-1) : null;
    },
    { what: "the prompt's placement" },
  );
  return last;
}

async function pageReady(d, pagePath, count = 1) {
  await waitFor(
    () =>
      d.logEntries().filter((l) => l.startsWith(`web: köprü hazır ${pagePath} `)).length >= count,
    { what: `the page ${pagePath}` },
  );
}

test("'İzin ver' takes no click or key in the prompt's first second, and works after it", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160] });
  t.after(() => d.stop());
  d.writeSettings({ server_url: permissionPage("microphone"), fallback_local: false });
  await moveTo(d, { x: 0, y: 0 });
  const shell = d.launch([], { env: { ...MOCK, ...DEBUG } });
  const id = await d.waitForWindow(PROMPT);
  const shown = Date.now();
  const { accept } = await lastPlacement(d, shell);
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await moveTo(d, centre(accept));
  await d.x("xdotool", ["click", "1"]);
  const clicked = Date.now() - shown;
  await key(d, "alt+h", "alt+v");
  const keyed = Date.now() - shown;
  // The prompt was on the screen up to a poll before `shown`.
  assert.ok(clicked < ARMING_MS - 250, `the early click came only after ${clicked} ms`);
  assert.ok(keyed < ARMING_MS - 150, `the early keys came only after ${keyed} ms`);
  await sleep(300);
  assert.equal((await d.windows(PROMPT, { visible: true })).length, 1, "the prompt still asks");
  assert.deepEqual(await outcomes(d), []);

  // Keys typed on (meant for the page) keep it from taking answers until they pause.
  for (let i = 0; i < 5; i++) {
    await key(d, "a");
    await sleep(300);
  }
  await key(d, "alt+v");
  await sleep(300);
  assert.equal((await d.windows(PROMPT, { visible: true })).length, 1, "asking after the typing");
  assert.deepEqual(await outcomes(d), []);

  await sleep(ARMING_MS);
  await d.x("xdotool", ["click", "1"]);
  assert.equal((await nextOutcome(d, 0)).outcome, "granted");
  // The early Alt+H ticked nothing.
  assert.equal(existsSync(permissionsFile(d)), false);
});

// A page that asks at each mousedown, double-clicked where the prompt's "İzin ver" comes up:
// the second click must not answer it, and the prompt never opens with the button under the
// pointer.
test("a double-click on a page that asks at mousedown gives nothing, at 250 and 400 ms", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160] });
  t.after(() => d.stop());
  const pagePath = "/__demo/permission/press";
  d.writeSettings({ server_url: `${SERVICE}${pagePath}`, fallback_local: false });
  await moveTo(d, { x: 0, y: 0 });
  const shell = d.launch([], { env: { ...MOCK, ...DEBUG } });
  const main = await d.waitForWindow("Orvan");
  await pageReady(d, pagePath);
  // Where the prompt comes up with the pointer out of its way: near the page's corner.
  await d.x("xdotool", ["mousemove", "--window", String(main), "60", "60", "click", "1"]);
  await d.waitForWindow(PROMPT);
  const { accept: usual } = await lastPlacement(d, shell);
  await answerPrompt(d, ["Escape"], { early: true });
  let since = 1;
  assert.equal((await nextOutcome(d, 0)).outcome, "denied");

  for (const [round, gap] of [250, 400].entries()) {
    // A new document: WebKit refuses a question its user already refused in the same one.
    await visit(d, pagePath);
    await pageReady(d, pagePath, round + 2);
    const seen = placements(shell).length;
    await moveTo(d, centre(usual));
    await d.x("xdotool", ["click", "--repeat", "2", "--delay", String(gap), "1"]);
    // The prompt, unless the clicks answered it already.
    const [id] = await waitFor(
      async () => {
        const open = await d.windows(PROMPT, { visible: true });
        if (open.length) return open;
        return (await outcomes(d, since)).length ? [null] : null;
      },
      { what: "the prompt" },
    );
    assert.ok(id, `${gap} ms: answered by the clicks: ${JSON.stringify(await outcomes(d, since))}`);
    await sleep(ARMING_MS + 300);
    const found = placements(shell).slice(seen);
    assert.ok(found.length > 0, `${gap} ms: the prompt's placement`);
    // It came up where its button lay under the pointer, and was moved.
    assert.ok(inside(found[0].accept, found[0].pointer), `${gap} ms: ${JSON.stringify(found[0])}`);
    const last = found.at(-1);
    // Where the prompt really is now, as the X server tells it.
    const info = await d.x("xwininfo", ["-id", String(id)]);
    const X = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
    const Y = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]);
    const accept = {
      ...last.accept,
      x: X + last.accept.x - last.prompt.x,
      y: Y + last.accept.y - last.prompt.y,
    };
    const pointer = await pointerAt(d);
    assert.ok(
      !inside(accept, pointer),
      `${gap} ms: button ${JSON.stringify(accept)} under the pointer ${JSON.stringify(pointer)}`,
    );
    // Once armed, a click where the pointer stayed does not grant either (it may refuse).
    await d.x("xdotool", ["click", "1"]);
    await sleep(300);
    if ((await d.windows(PROMPT, { visible: true })).length) {
      await answerPrompt(d, ["Escape"], { early: true });
    }
    await nextOutcome(d, since);
    await sleep(300);
    const got = await outcomes(d, since);
    assert.ok(
      got.length > 0 && got.every((o) => o.outcome === "denied"),
      `${gap} ms: ${JSON.stringify(got)}`,
    );
    since += got.length;
  }
});

// A text (beside a picture) on the X clipboard, in the toolkit's text targets, as a program
// that copied it offers it.
async function offerText(d, text) {
  const file = path.join(d.root, "clip.png");
  writeFileSync(file, PICTURE_PNG);
  const owner = d.spawnChild(CLIPBOARD_OWNER, [file, text], { stdio: ["ignore", "pipe", "pipe"] });
  collectJsonLines(owner);
  await waitFor(() => owner.events.some((e) => e.event === "ready"), { what: "the copy" });
}

// Where the pair page's own text and its frame lie in the main window (the frame starts 240 CSS
// pixels down).
const TOP_SPOT = ["400", "120"];
const FRAME_SPOT = ["400", "450"];
async function clickIn(d, spot) {
  const id = await d.waitForWindow("Orvan");
  await d.x("xdotool", ["mousemove", "--window", String(id), ...spot, "click", "1"]);
}

// WebKit applies no Permissions Policy to reading the clipboard and names no frame: the frame
// of another origin would read it on the service's answer.
test("a frame of another origin never reads the clipboard, with or without a remembered yes", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48161], peer: { watcher: true } });
  t.after(() => d.stop());
  const CLIP = "pano metni";
  await offerText(d, CLIP);
  const foreignPair = "/__demo/permission-pair/48161/clipboard";
  const ownPair = "/__demo/permission-pair/48160/clipboard";
  d.writeSettings({ server_url: `${SERVICE}${foreignPair}`, fallback_local: false });
  let shell = d.launch();
  await pageReady(d, foreignPair);
  await sleep(1500);
  const shown = (o) => [o.port, o.top, o.outcome];
  const refused = "izin isteği: http://127.0.0.1:48160 pano okuma: başka kökenden çerçeve var";

  await clickIn(d, FRAME_SPOT);
  assert.deepEqual(shown(await nextOutcome(d, 0)), [48161, false, "denied"]);
  assert.ok(logged(d, refused));
  // While such a frame is in it, the page itself does not read it either.
  await clickIn(d, TOP_SPOT);
  assert.deepEqual(shown(await nextOutcome(d, 1)), [48160, true, "denied"]);
  assert.deepEqual(await d.windows(PROMPT), []);

  // A frame of the page's own origin takes nothing away: the page is asked, with nothing to
  // remember, and reads the clipboard when the user allows it.
  await visit(d, ownPair);
  await pageReady(d, ownPair);
  await sleep(1000);
  await clickIn(d, TOP_SPOT);
  await answerPrompt(d, ["alt+v"]);
  assert.deepEqual(shown(await nextOutcome(d, 2)), [48160, true, `granted ${CLIP}`]);
  await clickIn(d, FRAME_SPOT);
  await answerPrompt(d, ["alt+v"]);
  assert.deepEqual(shown(await nextOutcome(d, 3)), [48160, false, `granted ${CLIP}`]);
  assert.equal(existsSync(permissionsFile(d)), false);
  // Back to the page with the other origin's frame as the back-forward cache kept it: no script
  // runs at its documents' start again, and it is still refused.
  await key(d, "alt+Left");
  await waitFor(
    async () =>
      (await d.reports()).some((r) => r.report.restored && r.report.page.endsWith(foreignPair)),
    { what: "the page back from the cache" },
  );
  await clickIn(d, FRAME_SPOT);
  assert.deepEqual(shown(await nextOutcome(d, 4)), [48161, false, "denied"]);
  assert.deepEqual(await d.windows(PROMPT), []);
  await quit(d, shell);

  // A yes for the service in the file (as an earlier release wrote it) answers nothing.
  mkdirSync(path.dirname(permissionsFile(d)), { recursive: true });
  writeFileSync(
    permissionsFile(d),
    JSON.stringify({ "http://127.0.0.1:48160": { "clipboard-read": "allow" } }),
  );
  shell = d.launch();
  await pageReady(d, foreignPair, 2);
  await sleep(1500);
  await clickIn(d, FRAME_SPOT);
  assert.deepEqual(shown(await nextOutcome(d, 5)), [48161, false, "denied"]);
  assert.deepEqual(await d.windows(PROMPT), []);
  await visit(d, "/__demo/permission/clipboard");
  await pageReady(d, "/__demo/permission/clipboard");
  await clickIn(d, TOP_SPOT);
  await answerPrompt(d, ["alt+r"]);
  assert.deepEqual(shown(await nextOutcome(d, 6)), [48160, true, "denied"]);
  // The file's entry stays as it was.
  assert.deepEqual(readPermissions(d), { "http://127.0.0.1:48160": { "clipboard-read": "allow" } });
});
