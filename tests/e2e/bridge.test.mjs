// The page bridge in the real main window: the service's feed becomes desktop
// notifications on the session bus and an unread count on the tray.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, waitFor } from "./harness.mjs";

const DEMO = "http://127.0.0.1:48160";

async function startPrimed(settings = {}, peer = {}) {
  const d = await Desktop.start({
    peer: { watcher: true, notifications: true, ...peer },
  });
  d.writeSettings({ server_url: `${DEMO}/`, ...settings });
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");
  const tray = await d.trayItem();
  const tooltip = () => tray.tooltip();
  const activate = () => tray.call("Activate", "0", "0");
  // The first pass only records the backlog.
  await waitFor(() => d.logEntries().includes("web: bildirim yoklama ok: 0 öğe"), {
    what: "the bridge's first poll",
  });
  return { d, shell, id, tooltip, activate };
}

// The first notification the shell sent the test server.
async function firstNotification(d) {
  const [note] = await waitFor(
    () => {
      const sent = d.peerRecords("notify");
      return sent.length ? sent : null;
    },
    { what: "the notification", timeout: 30000 },
  );
  return note;
}

test("a feed item in the background becomes a notification and an unread count; focus clears it", async (t) => {
  const { d, id, tooltip, activate } = await startPrimed();
  t.after(() => d.stop());
  assert.ok(d.logEntries().some((l) => /^web: köprü hazır \/ composer=main$/.test(l)));
  assert.equal(await tooltip(), "Orvan — ajan filosu");

  await d.closeToTray(id); // to the tray: the page is in the background now
  await d.addFeedItem({ id: "n1", project: "demo", text: "Derleme bitti" });

  const note = await firstNotification(d);
  assert.equal(note.summary, "Orvan · demo");
  assert.equal(note.body, "Derleme bitti");
  assert.equal(note.app_name, "Orvan Desktop");
  assert.ok(note.hints.includes("image-data"), "the shell's icon goes with it");
  await waitFor(async () => (await tooltip()) === "Orvan — 1 bekleyen", {
    what: "the count",
  });
  assert.ok(d.logEntries().includes("rozet: Some(1)"));

  await activate(); // shown and focused
  await waitFor(async () => (await tooltip()) === "Orvan — ajan filosu", {
    what: "the count cleared",
  });
  assert.equal(d.logEntries().at(-1), "rozet: None");
  assert.equal(d.peerRecords("notify").length, 1, "the item is announced once");
});

test("with the badge setting off the tray stays as it is and nothing is logged", async (t) => {
  const { d, id, tooltip } = await startPrimed({ badge: false });
  t.after(() => d.stop());
  await d.closeToTray(id);
  await d.addFeedItem({ id: "n2", text: "Yeni mesaj" });

  const note = await firstNotification(d);
  assert.equal(note.summary, "Orvan");
  // The page asked for a badge; with the setting off the shell leaves the tray alone.
  assert.equal(await tooltip(), "Orvan — ajan filosu");
  assert.ok(!d.logEntries().some((l) => l.startsWith("rozet:")));
});

// The shell asks the server once whether it reads markup in bodies; a server
// that does would otherwise show "x" in bold and lose the "&".
for (const [server, bodyMarkup, body] of [
  ["that reads body markup gets it escaped", true, "&lt;b&gt;x&lt;/b&gt; &amp; y"],
  ["for plain text gets it as it is", false, "<b>x</b> & y"],
]) {
  test(`a notification server ${server}`, async (t) => {
    const { d, id } = await startPrimed({}, { bodyMarkup });
    t.after(() => d.stop());
    await d.closeToTray(id);
    await d.addFeedItem({ id: "m1", text: "<b>x</b> & y" });
    const note = await firstNotification(d);
    assert.equal(note.body, body);
  });
}

// Without a StatusNotifierWatcher the tray is a status icon, which holds no bus connection
// of its own: the notifier's connection alone must carry each message out.
test("with the XEmbed tray every feed item reaches the notification server", async (t) => {
  const d = await Desktop.start({ peer: { notifications: true } });
  t.after(() => d.stop());
  d.spawnTool("trayer", ["--edge", "top", "--align", "right", "--widthtype", "request"]);
  d.writeSettings({ server_url: `${DEMO}/` });
  d.launch();
  const id = await d.waitForWindow("Orvan");
  await waitFor(() => d.logEntries().includes("web: bildirim yoklama ok: 0 öğe"), {
    what: "the bridge's first poll",
  });
  await d.closeToTray(id);
  // Each item is a message of its own, some of them in quick succession: room for the race
  // between sending and closing to show.
  const ROUNDS = 4;
  const PER_ROUND = 5;
  const texts = [];
  for (let round = 0; round < ROUNDS; round++) {
    const items = [];
    for (let i = 0; i < PER_ROUND; i++) {
      const text = `Öğe ${round}.${i}`;
      items.push({ id: `x${round}.${i}`, text });
      texts.push(text);
    }
    await d.addFeedItem(items);
    await waitFor(() => d.peerRecords("notify").length >= texts.length, {
      what: `${texts.length} notifications`,
      timeout: 30000,
    });
  }
  assert.deepEqual(
    d
      .peerRecords("notify")
      .map((n) => n.body)
      .sort(),
    texts.sort(),
  );
});

// The server on the bus may be replaced by one that reads markup: the shell asks again.
test("a notification server that takes the name over is asked for its capabilities", async (t) => {
  const { d, id } = await startPrimed();
  t.after(() => d.stop());
  await d.closeToTray(id);
  await d.addFeedItem({ id: "p1", text: "<b>x</b> & y" });
  assert.equal((await firstNotification(d)).body, "<b>x</b> & y");

  await d.stopPeer();
  await d.startPeer({ notifications: true, bodyMarkup: true, watcher: true });
  await d.addFeedItem({ id: "p2", text: "<b>x</b> & y" });
  const [, second] = await waitFor(
    () => {
      const sent = d.peerRecords("notify");
      return sent.length === 2 ? sent : null;
    },
    { what: "the second notification", timeout: 30000 },
  );
  assert.equal(second.body, "&lt;b&gt;x&lt;/b&gt; &amp; y");
});

test("a click on a notification brings the main window forward on its session; a stranger's report does nothing", async (t) => {
  // Started on Studio, so that the session's page is a load of its own.
  const { d, id } = await startPrimed({ server_url: `${DEMO}/studio` });
  t.after(() => d.stop());
  await waitFor(() => d.logEntries().includes("web: köprü hazır /studio composer=studio"), {
    what: "the bridge on Studio",
  });
  await d.closeToTray(id);
  await d.addFeedItem({ id: "n9", project: "demo", session: "s-9", text: "Onay gerekiyor" });
  const note = await firstNotification(d);
  assert.deepEqual(note.actions, ["default", "Aç"]);

  // Any program on the bus can send the server's signals, well-typed as the server's own; only
  // the server's count.
  const forge = (signal, ...args) =>
    d.x("gdbus", [
      "emit",
      "--session",
      "--object-path",
      "/org/freedesktop/Notifications",
      "--signal",
      `org.freedesktop.Notifications.${signal}`,
      ...args,
    ]);
  await forge("ActionInvoked", `uint32 ${note.id}`, "'default'");
  // A forged end would leave the server's own click below for nothing.
  await forge("NotificationClosed", `uint32 ${note.id}`, "uint32 2");
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await d.mapState(id), "IsUnMapped", "a stranger's click showed the window");

  await d.invokeNoticeAction(note.id, "default");
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the main window shown by the click",
  });
  await waitFor(() => d.logEntries().includes("web: köprü hazır / composer=main"), {
    what: "the bridge on the session's page",
  });
});

// A server that holds the notification name and never answers is asked once and then left
// alone: the shell's loop never waits for it, for the tray, a second start or the next notices.
test("a notification server that never answers does not hold the shell up", async (t) => {
  const { d, id, tooltip } = await startPrimed({}, { notifications: "silent" });
  t.after(() => d.stop());
  await d.closeToTray(id);
  const items = (prefix) =>
    Array.from({ length: 10 }, (_, i) => ({ id: `${prefix}${i}`, text: `Öğe ${i}` }));
  await d.addFeedItem(items("h"));
  await waitFor(() => d.peerRecords("capabilities").length > 0, {
    what: "the question to the server",
    timeout: 30000,
  });

  // The tray's properties are answered on the UI thread: each read is one turn of its loop.
  const slowest = async (rounds) => {
    let worst = 0;
    for (let i = 0; i < rounds; i++) {
      const started = Date.now();
      await tooltip();
      worst = Math.max(worst, Date.now() - started);
    }
    return worst;
  };
  const started = Date.now();
  const copy = d.launch();
  const { code } = await copy.exited;
  const handOver = Date.now() - started;
  assert.equal(code, 0, copy.output);
  assert.ok(handOver < 1500, `the second start took ${handOver} ms`);
  const worst = await slowest(15);
  assert.ok(worst < 500, `a read of the tray took ${worst} ms`);
  await waitFor(() => d.logEntries().includes("ikinci başlatma: 0 argüman"), {
    what: "the hand-over in the log",
  });
  assert.equal(d.logEntries().filter((l) => l.startsWith("başlatıldı")).length, 1);
  assert.deepEqual(await d.windows("Orvan"), [id], "still one main window");

  // The next pass's notices are refused at once, without another question to the server.
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the window shown by the second start",
  });
  await d.closeToTray(id);
  await d.addFeedItem(items("k"));
  await waitFor(async () => (await tooltip()) === "Orvan — 10 bekleyen", {
    what: "the next pass",
    timeout: 30000,
  });
  const after = await slowest(5);
  assert.ok(after < 500, `a read of the tray took ${after} ms`);
  assert.equal(d.peerRecords("capabilities").length, 1, "asked once for the server");
  assert.equal(
    d.peerRecords("notify-unanswered").length,
    0,
    "sent to a server that never answered",
  );
});
