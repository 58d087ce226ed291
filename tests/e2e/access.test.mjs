// Which page may call which command, seen from outside: a page of the demo
// service calls commands through the host object and reports the outcomes back
// to the service; the log file shows what ran.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { Desktop, OTHER_UID, memoryOf, waitFor, within } from "./harness.mjs";

const calls = [
  ["log_event", { msg: "merhaba" }],
  ["get_settings", {}],
  ["app_version", {}],
  ["set_settings", { settings: { server_url: "https://evil.example/" } }],
  ["navigate_main", { path: "/studio" }],
  ["server_url", {}],
  ["autostart.enable", {}],
  ["clear_site_data", {}],
  ["no_such_command", {}],
];
const commandPage = (port, list = calls) =>
  `http://127.0.0.1:${port}/__demo/commands?calls=${encodeURIComponent(JSON.stringify(list))}`;

async function reportFrom(d, port, { whole = false } = {}) {
  const reports = await waitFor(
    async () => {
      const all = (await d.reports()).filter((r) => r.port === port);
      return all.length ? all : null;
    },
    { what: "the page's report" },
  );
  if (whole) return reports[0].report;
  return Object.fromEntries(reports[0].report.results.map((r) => [r.cmd, r]));
}

test("a service page in the main window reaches the remote set only", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160] });
  t.after(() => d.stop());
  d.writeSettings({ server_url: commandPage(48160), close_to_tray: true });
  d.launch();
  const results = await reportFrom(d, 48160);

  assert.equal(results.log_event.ok, true);
  assert.ok(d.logEntries().includes("web: merhaba"));
  assert.equal(results.get_settings.ok, true);
  assert.equal(results.get_settings.value.server_url, commandPage(48160));
  assert.equal(results.get_settings.value.close_to_tray, true);
  assert.deepEqual(Object.keys(results.get_settings.value), [
    "server_url",
    "fallback_local",
    "notifications",
    "badge",
    "toggle_shortcut",
    "quick_shortcut",
    "screenshot_shortcut",
    "auto_update",
    "close_to_tray",
  ]);
  assert.equal(results.app_version.value, "0.3.0");
  for (const refused of [
    "set_settings",
    "navigate_main",
    "server_url",
    "autostart.enable",
    "clear_site_data",
    "no_such_command",
  ]) {
    assert.equal(results[refused].ok, false, refused);
  }
  // Nothing of the refused calls happened.
  assert.ok(!d.logEntries().some((l) => l.startsWith("ayarlar kaydedildi")));
  assert.ok(!d.logEntries().some((l) => l.startsWith("site verileri sil")));
  assert.ok(!existsSync(path.join(d.configHome, "autostart")), "no autostart entry");
  const studio = (await d.requests()).filter((r) => r.path === "/studio");
  assert.deepEqual(studio, []);
});

// Any local user can listen on the loopback ports while the service is not running there;
// its pages must not get the service's grant. (The tests above run the demo service as the
// shell's own user, whose pages are answered.)
const asOtherUser = { skip: process.getuid() !== 0 && "acting as another user needs root" };

test(
  "a loopback server of another user gets no command answered; the log says so once",
  asOtherUser,
  async (t) => {
    const d = await Desktop.start({ demoPorts: [] });
    t.after(() => d.stop());
    await d.startDemo([48160], [], { uid: OTHER_UID });
    d.writeSettings({ server_url: commandPage(48160) });
    d.launch();
    const results = await reportFrom(d, 48160);
    for (const [cmd] of calls) assert.equal(results[cmd].ok, false, cmd);
    assert.ok(!d.logEntries().includes("web: merhaba"), "log_event did not run");
    const line = `yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 (uid ${OTHER_UID})`;
    assert.deepEqual(
      d.logEntries().filter((l) => l.startsWith("yerel sunucu")),
      [line],
    );
  },
);

test("a page outside the service's origins can call nothing", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48161] });
  t.after(() => d.stop());
  d.writeSettings({ server_url: commandPage(48161) });
  d.launch();
  const results = await reportFrom(d, 48161);
  for (const [cmd] of calls) assert.equal(results[cmd].ok, false, cmd);
  assert.ok(!d.logEntries().includes("web: merhaba"), "log_event did not run");
});

test("sub-frames get no host object, and no page sees the host's message channel", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160] });
  t.after(() => d.stop());
  // A frame from another of the service's own origins inside a service page.
  const inner = commandPage(48160).replace("127.0.0.1", "localhost");
  d.writeSettings({
    server_url: `http://127.0.0.1:48160/__demo/frame?src=${encodeURIComponent(inner)}`,
  });
  d.launch();
  const report = await reportFrom(d, 48160, { whole: true });
  assert.equal(report.top, false, "the report comes from the frame");
  assert.deepEqual(report.results, [{ cmd: "*", ok: false, error: "no host object" }]);
  assert.equal(report.channel, false);
  assert.ok(!d.logEntries().includes("web: merhaba"));

  // The top page of the first test has the host object but not the channel either.
  const top = await Desktop.start({ demoPorts: [48161] });
  t.after(() => top.stop());
  top.writeSettings({ server_url: commandPage(48161) });
  top.launch();
  const own = await reportFrom(top, 48161, { whole: true });
  assert.equal(own.top, true);
  assert.equal(own.channel, false);
});

// A page may notify while a notification service is on the bus or the bus can
// start one; with neither, asking must say so instead of promising notifications
// that go nowhere.
const NOTIFICATIONS = "org.freedesktop.Notifications";
for (const [what, options, granted] of [
  ["no notification service", {}, false],
  ["a notification server on the bus", { peer: { notifications: true } }, true],
  ["a notification service the bus can start", { activatable: [NOTIFICATIONS] }, true],
]) {
  test(`notification permission with ${what}: ${granted ? "granted" : "denied"}`, async (t) => {
    const d = await Desktop.start(options);
    t.after(() => d.stop());
    assert.equal(
      (await d.activatableNames()).includes(NOTIFICATIONS),
      Boolean(options.activatable),
      "the bus offers only the services the test gave it",
    );
    d.writeSettings({
      server_url: commandPage(48160, [
        ["notification.is_permission_granted", {}],
        ["notification.request_permission", {}],
      ]),
    });
    d.launch();
    const results = await reportFrom(d, 48160);
    assert.deepEqual(results["notification.is_permission_granted"], {
      cmd: "notification.is_permission_granted",
      ok: true,
      value: granted,
    });
    assert.deepEqual(results["notification.request_permission"], {
      cmd: "notification.request_permission",
      ok: true,
      value: granted ? "granted" : "denied",
    });
  });
}

// A page can build calls of any size in its own process; the host must not be the one to
// pay for them. The calls start a moment after the page has loaded, so that the shell's
// memory can be read before them.
test("calls far above the bound are refused in the page; the shell stays small and responsive", async (t) => {
  const MB = 64;
  const d = await Desktop.start({ demoPorts: [48160, 48161] });
  t.after(() => d.stop());
  d.writeSettings({
    server_url: `http://127.0.0.1:48161/__demo/large-calls?cmd=log_event&mb=${MB}&count=3&delay=1500`,
  });
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");
  const phase = (name) => async () =>
    (await d.reports()).find((r) => r.port === 48161 && r.report.phase === name)?.report;
  await waitFor(phase("loaded"), { what: "the page to load" });
  const before = memoryOf(shell.pid);

  await waitFor(phase("calling"), { what: "the calls to start" });
  // A second start while the calls are under way is taken over as ever.
  const second = d.launch(["orvan://open"]);
  const { code } = await within(30000, second.exited, "the hand-over");
  assert.equal(code, 0, second.output);
  assert.deepEqual(await d.windows("Orvan"), [id], "still one main window");

  const done = await waitFor(phase("done"), { what: "the calls to end", timeout: 120000 });
  const grownKb = memoryOf(shell.pid).peakKb - before.peakKb;
  assert.ok(grownKb < MB * 1024, `the shell grew by ${grownKb} kB`);
  assert.deepEqual(
    done.results,
    Array(3).fill({ ok: false, error: "call too large: more than 4194304 bytes" }),
  );
  assert.equal(shell.exitCode, null);
});
