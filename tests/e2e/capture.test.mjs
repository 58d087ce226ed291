// Screenshot to chat on the real shell. The picture comes from a screenshot portal of ours on
// the private bus, or, without one, from a stand-in area-selection tool on the shell's PATH (a
// script that records how it was started and copies a picture into the file it was given);
// it reaches the demo service as an upload made by the page bridge on Studio, whose page has a
// session. Triggered by the global shortcut, the tray, the palette's button and a page's call.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { Desktop, sleep, waitFor } from "./harness.mjs";

const STUDIO = "http://127.0.0.1:48160/studio";
const PALETTE = "Orvan — Hızlı Sor";
const NO_TOOL =
  "ekran görüntüsü: Ekran görüntüsü alınamadı: ekran görüntüsü aracı bulunamadı " +
  "(gnome-screenshot, spectacle, flameshot, maim veya scrot kurun).";

const BUSY = "Zaten bir ekran görüntüsü alınıyor.";

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
// The log line of a picture: the length of its data URL.
const imageLine = (bytes) =>
  `ekran görüntüsü: ${"data:image/png;base64,".length + bytes.toString("base64").length} bayt`;
const logged = (d, line) => d.logEntries().filter((l) => l === line).length;

// A real PNG file of a few kilobytes.
async function picture(d, name, colours) {
  const file = path.join(d.root, name);
  await d.x("convert", ["-size", "64x48", `gradient:${colours}`, `png:${file}`]);
  return file;
}

// A folder for the shell's PATH holding only what the test puts there.
function binFolder(d) {
  const bin = path.join(d.root, "bin");
  mkdirSync(bin, { recursive: true });
  return bin;
}

// A stand-in for `name` in `bin`: records its arguments, the output file's mode and how many
// palette windows are on screen, then copies `source` into the file (or, without a source,
// writes nothing and fails, as a tool does when its selection is cancelled).
function standIn(d, bin, name, source = null) {
  const record = path.join(d.root, `${name}.calls`);
  const copy = source ? `exec /bin/cp "${source}" "$out"` : "exit 1";
  writeFileSync(
    path.join(bin, name),
    `#!/bin/sh
for out; do :; done
palette=$(/usr/bin/xdotool search --onlyvisible --name '^${PALETTE}$' | /usr/bin/wc -l)
printf '%s\\n' "$*|$(/usr/bin/stat -c %a "$out")|$palette" >> "${record}"
${copy}
`,
  );
  chmodSync(path.join(bin, name), 0o755);
  return () =>
    readFileSync(record, "utf8")
      .split("\n")
      .filter(Boolean)
      .map((line) => {
        const [args, mode, palette] = line.split("|");
        return { args: args.split(" "), mode, palette: Number(palette) };
      });
}

async function uploads(d) {
  const res = await fetch(`http://127.0.0.1:${d.demoPorts[0]}/__demo/uploads`);
  return res.json();
}

// The shell on Studio with close_to_tray, its window hidden in the tray once the bridge is up.
async function startShell(d, { path: pathDirs, server = STUDIO, hide = true } = {}) {
  d.writeSettings({ server_url: server, close_to_tray: true });
  const shell = d.launch([], { env: { PATH: pathDirs } });
  const id = await d.waitForWindow("Orvan");
  if (server === STUDIO) {
    await waitFor(() => logged(d, "web: köprü hazır /studio composer=studio") === 1, {
      what: "the bridge on Studio",
    });
  }
  await waitFor(() => logged(d, "kısayol kayıtlı: CmdOrCtrl+Shift+S") === 1, {
    what: "the screenshot shortcut",
  });
  if (hide) await d.closeToTray(id);
  return { shell, id };
}

async function expectUpload(d, bytes) {
  const [upload] = await waitFor(
    async () => {
      const found = await uploads(d);
      return found.length ? found : null;
    },
    { what: "the upload" },
  );
  assert.equal(upload.session, "demo-studio");
  assert.match(upload.name, /^ekran_\d{6}\.png$/);
  assert.equal(upload.type, "image/png");
  assert.equal(upload.sha256, sha256(bytes));
  assert.equal((await uploads(d)).length, 1);
}

// Temporary capture files left in the shell's data folder.
const leftovers = (d) =>
  readdirSync(path.join(d.dataHome, "dev.orvan.desktop")).filter((f) => f.startsWith("capture-"));

// The shortcut, and the link that desktops without global shortcuts bind instead: a second
// start with it, as their keyboard settings would run it.
const TRIGGERS = [
  ["the shortcut", (d) => d.x("xdotool", ["key", "ctrl+shift+s"])],
  [
    "the orvan://screenshot link",
    async (d) => {
      const second = d.launch(["orvan://screenshot"], { env: { PATH: binFolder(d) } });
      assert.equal((await second.exited).code, 0, second.output);
    },
  ],
];

for (const [name, trigger] of TRIGGERS) {
  test(`${name} asks the portal; its picture is uploaded to the chat and the window comes forward`, async (t) => {
    const d = await Desktop.start();
    t.after(() => d.stop());
    const file = await picture(d, "portal.png", "#2060c0-#f0a020");
    await d.startPeer({ portal: file });
    const { id } = await startShell(d, { path: binFolder(d) });

    await trigger(d);
    const bytes = readFileSync(file);
    await waitFor(() => logged(d, imageLine(bytes)) === 1, { what: "the capture's log line" });
    await expectUpload(d, bytes);
    await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
      what: "the main window shown",
    });
    // One interactive request, with a token of its own that gives the request's path.
    const [request] = d.peerRecords("screenshot");
    assert.equal(request.interactive, true);
    assert.equal(request.parent, "");
    assert.match(request.handle_token, /^orvan_[0-9a-f]{8}_\d+$/);
    assert.equal(d.peerRecords("screenshot").length, 1);
  });
}

test("a cancel in the portal shows nothing; a portal that cannot take the picture leaves it to the tools", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  await d.startPeer({ portalResponse: 1, watcher: true });
  const bin = binFolder(d);
  const { id } = await startShell(d, { path: bin });
  const tray = await d.trayItem();

  await tray.click("Ekran Görüntüsünü Sohbete Ekle");
  await waitFor(() => logged(d, "ekran görüntüsü: iptal") === 1, { what: "the cancel" });
  assert.equal(d.peerRecords("screenshot-answer").length, 1);
  await sleep(1000);
  assert.equal(await d.mapState(id), "IsUnMapped", "a cancel leaves the window in the tray");
  assert.deepEqual(await uploads(d), []);

  // Portals that cannot take the picture: a backend that fails (response 2), a refused call,
  // a call left unanswered. The tool on PATH takes it each time.
  const source = await picture(d, "tool.png", "#805020-#20f0f0");
  const bytes = readFileSync(source);
  const maimCalls = standIn(d, bin, "maim", source);
  const failures = [2, "error", "silent"];
  for (const [i, response] of failures.entries()) {
    await d.stopPeer();
    await d.startPeer({ portalResponse: response });
    await d.x("xdotool", ["key", "ctrl+shift+s"]);
    await waitFor(() => logged(d, imageLine(bytes)) === i + 1, {
      what: `the tool's picture after portal ${response}`,
    });
    await waitFor(async () => (await uploads(d)).length === i + 1, { what: "the upload" });
    assert.equal(maimCalls().length, i + 1, `${response}`);
    // Each peer appends to the record the first one started, after the cancel's request.
    assert.equal(d.peerRecords("screenshot").length, i + 2, `the portal was asked (${response})`);
  }
  for (const upload of await uploads(d)) assert.equal(upload.sha256, sha256(bytes));
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the main window shown",
  });

  // A failing portal and no tool: the missing tool is what the user learns.
  await d.stopPeer();
  await d.startPeer({ portalResponse: 2 });
  rmSync(path.join(bin, "maim"));
  await d.x("xdotool", ["key", "ctrl+shift+s"]);
  await waitFor(() => logged(d, NO_TOOL) === 1, { what: "the missing tool's line" });
  assert.equal(d.peerRecords("screenshot-answer").filter((r) => r.response === 2).length, 2);
  assert.ok(!d.logEntries().some((l) => l.includes("portal")));
  assert.equal((await uploads(d)).length, failures.length);
});

test("without a portal the first tool on PATH takes the picture; the palette's button hides the palette first", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const source = await picture(d, "tool.png", "#10a040-#f0f0f0");
  const bin = binFolder(d);
  const maimCalls = standIn(d, bin, "maim", source);
  // Later in the list than maim: never asked.
  standIn(d, bin, "scrot", source);
  await startShell(d, { path: bin, hide: false });

  await d.x("xdotool", ["key", "ctrl+shift+space"]);
  const palette = await d.waitForWindow(PALETTE);
  await waitFor(() => logged(d, "web: palet: hazır") === 1, { what: "the palette page" });
  await waitFor(async () => (await d.activeWindow()) === palette, { what: "the palette" });
  // From the question box to the screenshot button.
  await d.x("xdotool", ["key", "--clearmodifiers", "Tab", "Return"]);

  const bytes = readFileSync(source);
  await waitFor(() => logged(d, imageLine(bytes)) === 1, { what: "the capture's log line" });
  await expectUpload(d, bytes);
  const [call, ...more] = maimCalls();
  assert.deepEqual(more, []);
  assert.equal(call.palette, 0, "the palette was hidden before the tool started");
  assert.equal(call.mode, "600");
  const [select, format, out] = call.args;
  assert.deepEqual([select, format], ["--select", "--format=png"]);
  assert.equal(path.dirname(out), path.join(d.dataHome, "dev.orvan.desktop"));
  assert.match(path.basename(out), /^capture-.{6}\.png$/);
  assert.deepEqual(leftovers(d), [], "the temporary file is removed");
});

test("a tool that writes nothing is a cancel; with no tool at all the reason is shown", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const bin = binFolder(d);
  const scrotCalls = standIn(d, bin, "scrot");
  const { id } = await startShell(d, { path: bin });

  await d.x("xdotool", ["key", "ctrl+shift+s"]);
  await waitFor(() => logged(d, "ekran görüntüsü: iptal") === 1, { what: "the cancel" });
  const [call] = scrotCalls();
  assert.deepEqual(call.args.slice(0, 2), ["--select", "--overwrite"]);
  assert.deepEqual(leftovers(d), [], "the empty file is removed");
  await sleep(500);
  assert.equal(await d.mapState(id), "IsUnMapped");

  rmSync(path.join(bin, "scrot"));
  await d.x("xdotool", ["key", "ctrl+shift+s"]);
  await waitFor(() => logged(d, NO_TOOL) === 1, { what: "the missing tool's line" });
  await waitFor(async () => (await d.mapState(id)) === "IsViewable", {
    what: "the window shown with the reason",
  });
  assert.deepEqual(await uploads(d), []);
});

test("capture_screen from a service page answers the picture's data URL", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const file = await picture(d, "portal.png", "#c02060-#20f0a0");
  await d.startPeer({ portal: file });
  const calls = [["capture_screen", {}]];
  const page = `http://127.0.0.1:48160/__demo/commands?calls=${encodeURIComponent(
    JSON.stringify(calls),
  )}`;
  d.writeSettings({ server_url: page });
  d.launch([], { env: { PATH: binFolder(d) } });
  const [first] = await waitFor(
    async () => {
      const found = await d.reports();
      return found.length ? found : null;
    },
    { what: "the page's report" },
  );
  const [result] = first.report.results;
  assert.equal(result.ok, true);
  assert.equal(result.value, `data:image/png;base64,${readFileSync(file).toString("base64")}`);
  // The command only captures: no log line, no upload.
  assert.ok(!d.logEntries().some((l) => l.startsWith("ekran görüntüsü")));
  assert.deepEqual(await uploads(d), []);
});

// A page that keeps many captures waiting at once: one tool runs, every other call is answered
// at once, the shell gains neither a thread nor a descriptor per call, and it stays up when the
// tool's picture finally answers the waiting call.
test("many capture calls while a slow tool runs: one tool, every call answered, the shell lives", async (t) => {
  const CALLS = 200;
  const TOOL_SECONDS = Number(process.env.ORVAN_E2E_SLOW_TOOL_SECONDS ?? 12);
  const d = await Desktop.start();
  t.after(() => d.stop());
  const source = await picture(d, "slow.png", "#303030-#a0a0f0");
  const bin = binFolder(d);
  const started = path.join(d.root, "maim.started");
  writeFileSync(
    path.join(bin, "maim"),
    `#!/bin/sh
for out; do :; done
echo "$$" >> "${started}"
/bin/sleep ${TOOL_SECONDS}
exec /bin/cp "${source}" "$out"
`,
  );
  chmodSync(path.join(bin, "maim"), 0o755);
  d.writeSettings({
    server_url: `http://127.0.0.1:48160/__demo/large-calls?cmd=capture_screen&mb=0&count=${CALLS}&delay=500`,
  });
  const shell = d.launch([], { env: { PATH: bin } });
  const phase = (name) => async () =>
    (await d.reports()).find((r) => r.report.phase === name)?.report;
  await waitFor(phase("loaded"), { what: "the page to load" });
  const threads = () => readdirSync(`/proc/${shell.pid}/task`).length;
  const descriptors = () => readdirSync(`/proc/${shell.pid}/fd`).length;
  await sleep(300);
  const before = { threads: threads(), descriptors: descriptors() };

  await waitFor(phase("calling"), { what: "the calls to start" });
  await waitFor(() => existsSync(started), { what: "the tool to start" });
  await sleep(1000);
  // The one capture holds a few of its own (its worker, the tool's pipes and child watch, the
  // private file, the bus connection that looked for a portal); a thread or a tool per call
  // would be hundreds.
  const during = { threads: threads(), descriptors: descriptors() };
  assert.ok(during.threads <= before.threads + 6, `threads ${before.threads} → ${during.threads}`);
  assert.ok(
    during.descriptors <= before.descriptors + 20,
    `descriptors ${before.descriptors} → ${during.descriptors}`,
  );

  const done = await waitFor(phase("done"), {
    what: "every call answered",
    timeout: (TOOL_SECONDS + 60) * 1000,
  });
  const image = `data:image/png;base64,${readFileSync(source).toString("base64")}`;
  const answers = done.results.map((r) => (r.ok ? r.value === image : r.error));
  assert.equal(answers.filter((a) => a === true).length, 1, "one call gets the picture");
  assert.deepEqual(
    answers.filter((a) => a !== true),
    Array(CALLS - 1).fill(BUSY),
  );
  assert.equal(readFileSync(started, "utf8").trim().split("\n").length, 1, "one tool process");
  // Still up, and a later capture starts the tool again.
  await sleep(1000);
  assert.equal(shell.exitCode, null);
  assert.deepEqual(leftovers(d), []);
});
