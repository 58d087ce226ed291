// Which page may call which command, seen from outside: a page of the demo
// service calls commands through the host object and reports the outcomes back
// to the service; the log file shows what ran.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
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

// The reports a demo service at `origin` recorded, oldest first (none while nobody answers).
async function reportsAt(origin) {
  try {
    const res = await fetch(`${origin}/__demo/reports`);
    return (await res.json()).map((r) => r.report);
  } catch {
    return [];
  }
}

// The path of the rounds page, its settings in the fragment: a shell's link keeps no query.
const rounds = (list = [["get_settings"], ["app_version"]], extra = "") =>
  `/__demo/rounds#calls=${encodeURIComponent(JSON.stringify(list))}${extra}`;
const allRefused = (report) => report.results.every((r) => !r.ok);
const allAnswered = (report) => report.results.every((r) => r.ok);
const key = (d, ...keys) => d.x("xdotool", ["key", "--clearmodifiers", "--delay", "80", ...keys]);
const refusedFor = (origin) =>
  `yerel sunucu başka bir kullanıcıya ait: ${origin} (uid ${OTHER_UID})`;

// Leads the running shell's main window to `pagePath` of its server with a second start: the
// start page itself does not hand the window over to another user's server.
async function visit(d, pagePath) {
  const second = d.launch([`orvan://open?path=${encodeURIComponent(pagePath)}`]);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
}

const SERVICE = "http://127.0.0.1:48160";

// A shell whose loopback server is another user's, started with `before` done to its desktop;
// the start page has refused to go there.
async function strangersShell(t, { env = {}, before = () => {} } = {}) {
  const d = await Desktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  before(d);
  const stranger = await d.startDemo([48160], [], { uid: OTHER_UID });
  d.writeSettings({ server_url: `${SERVICE}/`, fallback_local: false });
  d.launch([], { env });
  await waitFor(() => d.logEntries().includes(refusedFor("127.0.0.1:48160")), {
    what: "the start page's refusal",
  });
  return { d, stranger };
}

// The stranger goes; the user's own service takes the port under the loaded page.
async function usersServerTakesOver(d, stranger) {
  stranger.kill("SIGKILL");
  await stranger.exited;
  await d.startDemo([48160]);
}

// A key press into the main window while it shows a stranger's page (titled with its origin).
async function pressInMain(d, ...keys) {
  const id = await d.waitForWindow("Orvan — 127.0.0.1:48160");
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await key(d, ...keys);
}

test(
  "a loopback server of another user gets no command answered; the log says so once",
  asOtherUser,
  async (t) => {
    const { d } = await strangersShell(t);
    const line = refusedFor("127.0.0.1:48160");
    const pages = (await d.requests()).filter((r) => r.method === "GET" && r.path === "/");
    assert.deepEqual(pages, [], "the start page did not go there");
    await visit(d, rounds(calls));
    const report = await waitFor(
      async () => (await d.reports()).find((r) => r.report.round >= 2)?.report,
      { what: "the page's calls" },
    );
    assert.equal(report.served, OTHER_UID);
    for (const result of report.results) assert.equal(result.ok, false, result.cmd);
    // It is shown as no page of the service: its origin above it and in the title.
    await d.waitForWindow("Orvan — 127.0.0.1:48160");
    assert.ok(d.logEntries().includes("hizmet dışı sayfa gösteriliyor: 127.0.0.1:48160"));
    assert.ok(!d.logEntries().includes("web: merhaba"), "log_event did not run");
    assert.deepEqual(
      d.logEntries().filter((l) => l.startsWith("yerel sunucu")),
      [line],
    );
  },
);

test(
  "a stranger's loopback page keeps no grant when the user's server takes the port; a reload from it has one",
  asOtherUser,
  async (t) => {
    // A remembered microphone grant of the origin: the stranger's page must not come by it.
    const { d, stranger } = await strangersShell(t, {
      env: { ORVAN_MOCK_CAPTURE_DEVICES: "1" },
      before: (d) => {
        const permissions = path.join(d.configHome, "dev.orvan.desktop", "permissions.json");
        mkdirSync(path.dirname(permissions), { recursive: true });
        writeFileSync(permissions, JSON.stringify({ [SERVICE]: { microphone: "allow" } }));
      },
    });
    // The page asks for the microphone once, well after the swap below.
    await visit(d, rounds(undefined, "&every=300&ask=microphone&askAfter=7000"));
    const first = await waitFor(async () => (await reportsAt(SERVICE)).find((r) => r.round >= 2), {
      what: "the stranger's page calling",
    });
    assert.equal(first.served, OTHER_UID);
    assert.ok(allRefused(first), JSON.stringify(first));

    await usersServerTakesOver(d, stranger);
    const after = await waitFor(
      async () => {
        const found = (await d.reports()).filter((r) => r.report.served === OTHER_UID);
        return found.length >= 4 && found.some((r) => r.report.outcome) ? found : null;
      },
      { what: "the stranger's page after the swap, and its microphone ask", timeout: 30000 },
    );
    for (const { report } of after) {
      if (report.outcome) assert.equal(report.outcome, "denied", "no remembered grant used");
      else assert.ok(allRefused(report), JSON.stringify(report));
    }
    assert.ok(
      !d.logEntries().includes("izin isteği: http://127.0.0.1:48160 mikrofon: hatırlanan izin"),
    );

    // A reload brings the user's own page, which has the grant.
    await pressInMain(d, "F5");
    const own = await waitFor(
      async () =>
        (await d.reports()).find((r) => r.report.served === process.getuid() && r.report.round),
      { what: "the user's page after the reload" },
    );
    assert.ok(allAnswered(own.report), JSON.stringify(own.report));
    assert.equal(own.report.results[1].value, "0.3.0");
    await d.waitForWindow("Orvan"); // the service's page again: no origin shown
  },
);

// What the engine keeps of a page (its back-forward cache, its HTTP cache) would show it again
// without a request: a stranger's page must not come back that way under the user's server.
test(
  "a stranger's page the engine kept gets no grant when it comes back under the user's server",
  asOtherUser,
  async (t) => {
    const { d, stranger } = await strangersShell(t);
    // A page the engine may keep for an hour, and the next page after it.
    await visit(d, rounds(undefined, "&every=300").replace("/rounds#", "/rounds-cached#"));
    await waitFor(async () => (await reportsAt(SERVICE)).find((r) => r.round >= 2), {
      what: "the stranger's page calling",
    });
    await visit(d, "/__demo/browse");
    await waitFor(async () => (await reportsAt(SERVICE)).find((r) => r.phase === "loaded"), {
      what: "the next page",
    });

    await usersServerTakesOver(d, stranger);
    await pressInMain(d, "alt+Left");
    // Back to the first page: from the user's server, with the grant; the stranger's, kept by
    // the engine, would call in vain.
    const back = await waitFor(
      async () => {
        const found = (await d.reports()).filter((r) => r.report.round >= 2);
        return found.length ? found : null;
      },
      { what: "the page back in the window" },
    );
    for (const { report } of back) {
      if (report.served === OTHER_UID) assert.ok(allRefused(report), JSON.stringify(report));
      else assert.ok(allAnswered(report), JSON.stringify(report));
    }
  },
);

test(
  "another user's server on ::1 beside the user's on 127.0.0.1 keeps localhost from the grant",
  asOtherUser,
  async (t) => {
    const d = await Desktop.start({ demoPorts: [48160] });
    t.after(() => d.stop());
    await d.startDemo([48160], ["--host", "::1"], { uid: OTHER_UID });
    d.writeSettings({ server_url: "http://localhost:48160/", fallback_local: false });
    d.launch();
    const line = refusedFor("localhost:48160");
    await waitFor(() => d.logEntries().includes(line), { what: "the start page's refusal" });
    // Led there all the same, the page is refused, whichever server WebKit reached.
    await visit(d, rounds());
    const report = await waitFor(
      async () =>
        [
          ...(await reportsAt("http://[::1]:48160")),
          ...(await reportsAt("http://127.0.0.1:48160")),
        ].find((r) => r.round >= 2),
      { what: "the localhost page calling" },
    );
    assert.ok(allRefused(report), JSON.stringify(report));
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
