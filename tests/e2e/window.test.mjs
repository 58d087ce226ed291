// The main window's life: one instance per user, close to the tray or for good,
// and the settings window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, readFileSync } from "node:fs";
import { BINARY, Desktop, OTHER_UID, memoryOf, sleep, waitFor, within } from "./harness.mjs";

async function startShell(settings) {
  const d = await Desktop.start();
  if (settings) d.writeSettings(settings);
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");
  return { d, shell, id };
}

test("a second start hands over to the running instance and ends with code 0", async (t) => {
  const { d, shell, id } = await startShell();
  t.after(() => d.stop());

  const second = d.launch(["orvan://open"]);
  const { code } = await second.exited;
  assert.equal(code, 0, second.output);
  assert.equal(shell.exitCode, null, "the first instance keeps running");
  assert.deepEqual(await d.windows("Orvan"), [id], "still one main window");
  assert.equal(d.logEntries().filter((l) => l.startsWith("başlatıldı")).length, 1);
});

test("a second start brings the main window back from hidden and from minimised", async (t) => {
  const { d, id } = await startShell({ close_to_tray: true });
  t.after(() => d.stop());

  await d.closeToTray(id);
  assert.equal((await d.launch().exited).code, 0);
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the window to come back",
  });
  await waitFor(async () => (await d.activeWindow()) === id, {
    what: "the window to take the focus",
  });

  // The window manager may still be busy with the window it just mapped and drop
  // the request; asking again is harmless.
  await waitFor(
    async () => {
      if ((await d.netState(id)).includes("_NET_WM_STATE_HIDDEN")) return true;
      await d.x("xdotool", ["windowminimize", String(id)]);
      return false;
    },
    { what: "minimised", interval: 500 },
  );
  assert.equal((await d.launch().exited).code, 0);
  await waitFor(async () => !(await d.netState(id)).includes("_NET_WM_STATE_HIDDEN"), {
    what: "restored",
  });
  assert.equal(await d.mapState(id), "IsViewable");
});

// A process of the same user may connect and stall: declare a whole message and send
// almost nothing, or send nothing at all. The instance must neither reserve what they
// declare nor keep them, and a real second start must still get through.
test("stalling peers on the socket neither bloat the instance nor keep a second start out", async (t) => {
  const { d, shell, id } = await startShell({ close_to_tray: true });
  t.after(() => d.stop());
  await d.closeToTray(id);
  const before = memoryOf(shell.pid);
  // The listening socket and every connection it accepted carry its path.
  const socketEnds = () =>
    readFileSync("/proc/net/unix", "utf8")
      .split("\n")
      .filter((line) => line.endsWith(` ${d.instanceSocket}`)).length;
  assert.equal(socketEnds(), 1, "only the listening socket");

  const COUNT = 2000;
  const flood = d.instancePeer(["flood", d.instanceSocket, String(COUNT), "200"]);
  await sleep(300); // under way
  const second = d.launch(["orvan://open"]);
  const { code } = await within(30000, second.exited, "the hand-over");
  assert.equal(code, 0, second.output);
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the window to come back",
  });

  const opened = await waitFor(() => flood.events.find((e) => e.event === "opened"), {
    what: "every stalling connection to be made",
    timeout: 60000,
  });
  assert.ok(opened.opened > COUNT / 2, `${opened.opened} connected, ${flood.errors}`);
  // The slow peers time out, and what they held is given back.
  await waitFor(
    () => flood.events.some((e) => e.event === "closed" && e.closed === opened.opened),
    { what: "the instance to close every stalling connection", timeout: 30000 },
  );
  await waitFor(() => socketEnds() === 1, { what: "no connection left open" });
  const grownKb = memoryOf(shell.pid).peakKb - before.peakKb;
  assert.ok(grownKb < 100 * 1024, `the instance grew by ${grownKb} kB`);

  // And it still takes a hand-over.
  await d.closeToTray(id);
  assert.equal((await within(30000, d.launch().exited, "the hand-over")).code, 0);
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the window to come back again",
  });
});

// Acting as another user takes root.
const asOtherUser = { skip: process.getuid() !== 0 && "acting as another user needs root" };

// Other users are kept out by the runtime folder and the socket's mode first;
// these tests open both, so that the instances' own check of the user at the
// other end of the socket is all that is left.
test("the running instance acts on a hand-over from its own user only", asOtherUser, async (t) => {
  const { d, id } = await startShell({ close_to_tray: true });
  t.after(() => d.stop());
  await d.closeToTray(id);
  d.openRuntime();
  chmodSync(d.instanceSocket, 0o666);
  const handOver = async (uid) => {
    const sender = d.instancePeer(
      ["send", d.instanceSocket, [d.home, BINARY, "orvan://open"].join("|")],
      { uid },
    );
    await sender.exited;
    assert.equal(sender.events.length, 1, sender.errors);
    assert.equal(sender.events[0].connected, true, "the socket is within reach");
    return sender.events[0];
  };

  const stranger = await handOver(OTHER_UID);
  assert.equal(stranger.ack, null, "no acknowledgement for another user");
  await sleep(1000);
  assert.equal(await d.mapState(id), "IsUnMapped", "the window stays in the tray");

  const own = await handOver(null);
  assert.equal(own.ack, 1);
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the window to come back",
  });
});

// A running instance as the test wants it: a listener on the socket that holds
// the lock, owned by user `uid`.
async function startBesideInstance(uid) {
  const d = await Desktop.start();
  d.openRuntime({ write: true });
  const running = d.instancePeer(["listen", d.instanceSocket], { uid, lock: d.instanceLock });
  await waitFor(() => running.events.some((e) => e.event === "listening"), {
    what: "the running instance",
  });
  return { d, running, shell: d.launch(["orvan://open"]) };
}

test("a starting copy hands its folder and arguments to a running instance of its user", async (t) => {
  const { d, running, shell } = await startBesideInstance(null);
  t.after(() => d.stop());
  const { code } = await shell.exited;
  assert.equal(code, 0, shell.output);
  assert.deepEqual(
    running.events.find((e) => e.event === "message"),
    { event: "message", tag: 1542, text: [d.home, BINARY, "orvan://open"].join("|") },
  );
});

test(
  "a starting copy sends nothing to a running instance of another user",
  asOtherUser,
  async (t) => {
    const { d, running, shell } = await startBesideInstance(OTHER_UID);
    t.after(() => d.stop());
    // Done with that instance once it has either left or opened a window of its own.
    await waitFor(
      async () =>
        shell.exitCode !== null || (await d.windows("Orvan", { visible: true })).length > 0,
      { what: "the starting copy to settle" },
    );
    assert.ok(
      running.events.some((e) => e.event === "connection"),
      "the starting copy did reach the other user's socket",
    );
    assert.deepEqual(
      running.events.filter((e) => !["listening", "connection"].includes(e.event)),
      [],
      "not one byte",
    );
    // Having nobody to hand over to, it runs on its own.
    assert.equal(shell.exitCode, null, shell.output);
  },
);

test("closing with close_to_tray on only hides the window; the process keeps running", async (t) => {
  const { d, shell, id } = await startShell({ close_to_tray: true });
  t.after(() => d.stop());
  await d.closeToTray(id);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(shell.exitCode, null, "still running");
  assert.deepEqual(await d.windows("Orvan"), [id], "the window still exists");
});

test("closing with close_to_tray off destroys the window and ends the process with code 0", async (t) => {
  const { d, shell, id } = await startShell({ close_to_tray: false });
  t.after(() => d.stop());
  await d.closeWindow(id);
  const { code } = await shell.exited;
  assert.equal(code, 0, shell.output);
});

test("Ctrl+, opens one settings window; later requests only bring it forward", async (t) => {
  // Without a reachable service and without fallback the start page stays.
  const d = await Desktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  d.writeSettings({
    server_url: "http://127.0.0.1:48163/",
    fallback_local: false,
  });
  d.launch();
  const id = await d.waitForWindow("Orvan");
  await d.waitForFailureBlock(id);
  const opened = () => d.logEntries().filter((l) => l === "ayarlar penceresi").length;
  // On the start page both the page and the page bridge handle the key, so
  // each press asks for the window twice.
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await d.x("xdotool", ["key", "ctrl+comma"]);
  const settings = await d.waitForWindow("Orvan Ayarları");
  await waitFor(() => opened() === 2, { what: "two requests" });
  assert.match(await d.x("xdotool", ["getwindowgeometry", String(settings)]), /Geometry: 560x640/);

  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await d.x("xdotool", ["key", "ctrl+comma"]);
  await waitFor(async () => (await d.activeWindow()) === settings, {
    what: "the settings window in front",
  });
  await waitFor(() => opened() === 4, { what: "four requests" });
  assert.deepEqual(await d.windows("Orvan Ayarları"), [settings], "one settings window");
});
