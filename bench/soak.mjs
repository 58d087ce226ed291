// An all-day soak of the shell: the real binary against the demo service on a private desktop,
// a fixed amount of the work a tray app sees in days, and what it holds before, midway and
// after: resident memory, open descriptors and threads of the shell and its WebKit processes.
// Figures are printed beside their targets, never asserted.
//
//   flock /tmp/orvan-e2e.lock node bench/soak.mjs [--scale 1] [--binary PATH] [--asan]
//                                                 [--settle SECONDS] [--output FILE]
//
// --scale multiplies every amount of work (0.1 for a quick try). --asan runs
// build-asan/src/orvan-desktop with the sanitizer options of the asan test preset; the leak
// report comes when the shell quits (tray "Çıkış"), and its output goes to --output.
// Exit code 1 only when the shell ended before it was asked to or the work could not be done.
import {
  readFileSync,
  readdirSync,
  openSync,
  readSync,
  closeSync,
  fstatSync,
  statSync,
} from "node:fs";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { parseArgs } from "node:util";
import {
  BINARY,
  Desktop,
  REPO,
  groupProcesses,
  sleep,
  waitFor,
  webProcesses,
  within,
} from "../tests/e2e/harness.mjs";
import { PALETTE_TITLE, hidePalette, quickShortcutUntilMapped } from "./palette_keys.mjs";

const { values: opts } = parseArgs({
  options: {
    scale: { type: "string", default: "1" },
    binary: { type: "string" },
    asan: { type: "boolean", default: false },
    settle: { type: "string", default: "20" },
    output: { type: "string" },
  },
});

// The work of the whole soak at --scale 1, spread evenly over ROUNDS rounds.
const FULL = {
  calls: 10000, // host commands from a service page, one after the other
  palette: 1000, // shortcut, question, answer, hide
  notifications: 200, // feed items that become native notifications
  reloads: 100, // tray "Yenile"
  kills: 20, // kill -9 of the main window's web process
  starts: 50, // second starts, every other one with a link
};
const ROUNDS = 20;
// The shell reloads a window whose web process ended at most three times a minute, then
// shows its error page: kills this far apart are each answered by a reload.
const KILL_SPACING_MS = 21000;
const SHELL_RSS_GROWTH_TARGET_KB = 10 * 1024;
const STEP_TIMEOUT = 60000;
const SERVICE = "http://127.0.0.1:48160/";
const CALLS = [["app_version"], ["get_settings"], ["log_event", { msg: "soak" }]];
const SETTINGS_TITLE = "Orvan Ayarları";

// Log lines the soak waits for, without their time stamps.
const MAIN_READY = "web: köprü hazır / composer=main";
const PALETTE_READY = "web: palet: hazır";
const ANSWER = "hızlı sor cevap: ";
const MAIN_ENDED = "web süreci sonlandı: main";
const ERROR_PAGE = "hata sayfası açılıyor: main";
const HANDED_OVER = "ikinci başlatma: ";
const FEED_POLLED = "web: bildirim yoklama ";

const scale = Number(opts.scale);
if (!(scale > 0)) throw new Error(`--scale must be a positive number, not ${opts.scale}`);
const work = Object.fromEntries(
  Object.entries(FULL).map(([kind, n]) => [kind, Math.max(1, Math.round(n * scale))]),
);
// The share of `n` that round `r` does.
const share = (n, r) => Math.floor(((r + 1) * n) / ROUNDS) - Math.floor((r * n) / ROUNDS);

if (opts.asan) {
  const presets = JSON.parse(readFileSync(path.join(REPO, "CMakePresets.json"), "utf8"));
  const test = presets.testPresets.find((p) => p.name === "asan");
  for (const [name, value] of Object.entries(test.environment))
    process.env[name] ??= value.replaceAll("${sourceDir}", REPO);
}
const program = path.resolve(
  opts.binary ?? (opts.asan ? path.join(REPO, "build-asan/src/orvan-desktop") : BINARY),
);

// The shell's log as it grows. Past 1 MB the shell starts a new file: the old one, still open
// here, is read to its end before the new one is opened, so no line is missed.
class LogWatch {
  #file;
  #fd = null;
  #inode = null;
  #partial = "";
  #counted = new Map();
  lines = [];

  constructor(file) {
    this.#file = file;
  }

  #drain() {
    const chunk = Buffer.alloc(1 << 16);
    for (;;) {
      const n = readSync(this.#fd, chunk, 0, chunk.length, null);
      if (n === 0) break;
      this.#partial += chunk.toString("utf8", 0, n);
    }
    const complete = this.#partial.split("\n");
    this.#partial = complete.pop();
    for (const line of complete) this.lines.push(line.replace(/^\d+ /, ""));
  }

  #poll() {
    for (let opened = 0; opened < 2; opened++) {
      if (this.#fd === null) {
        try {
          this.#fd = openSync(this.#file, "r");
        } catch {
          return;
        }
        this.#inode = fstatSync(this.#fd).ino;
      }
      this.#drain();
      let current = null;
      try {
        current = statSync(this.#file).ino;
      } catch {
        // between the removal and the new file
      }
      if (current === this.#inode) return;
      this.#drain();
      closeSync(this.#fd);
      this.#fd = null;
      this.#partial = "";
    }
  }

  // Whether the last line that starts with `first` is followed by one that starts with `then`.
  followedBy(first, then) {
    this.#poll();
    for (let i = this.lines.length - 1; i >= 0; i--) {
      if (this.lines[i].startsWith(first)) return false;
      if (this.lines[i].startsWith(then)) {
        for (let j = i - 1; j >= 0; j--) if (this.lines[j].startsWith(first)) return true;
        return false;
      }
    }
    return false;
  }

  // Lines so far that start with `prefix`.
  count(prefix) {
    this.#poll();
    const seen = this.#counted.get(prefix) ?? { at: 0, n: 0 };
    for (; seen.at < this.lines.length; seen.at++)
      if (this.lines[seen.at].startsWith(prefix)) seen.n++;
    this.#counted.set(prefix, seen);
    return seen.n;
  }

  close() {
    if (this.#fd !== null) closeSync(this.#fd);
  }
}

function usage(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    return {
      rssKb: Number(/^VmRSS:\s+(\d+) kB/m.exec(status)[1]),
      fds: readdirSync(`/proc/${pid}/fd`).length,
      threads: readdirSync(`/proc/${pid}/task`).length,
    };
  } catch {
    return null; // gone meanwhile
  }
}

class Soak {
  done = { calls: 0, palette: 0, notifications: 0, reloads: 0, kills: 0, starts: 0 };
  problems = [];
  lastKill = -Infinity;
  fed = 0; // feed items put in so far, warm-up included
  notifiedBefore = 0; // of them announced before the measured work

  async start() {
    this.d = await Desktop.start({ peer: { watcher: true, notifications: true } });
    const d = this.d;
    // close_to_tray: a close request hides the window, as a tray app is used.
    d.writeSettings({ server_url: SERVICE, fallback_local: false, close_to_tray: true });
    this.shell = d.launch([], { program });
    this.log = new LogWatch(d.logFile);
    await d.waitForWindow("Orvan", { timeout: STEP_TIMEOUT });
    await this.#until(() => this.log.count(MAIN_READY) >= 1, "the service page");
    this.tray = await d.trayItem();
    // Before the palette or settings window exist, the only web process is the main window's.
    this.seen = new Set(webProcesses(this.shell));
    this.mainWeb = [...this.seen][0];
  }

  #until(check, what, timeout = STEP_TIMEOUT) {
    return waitFor(
      () => {
        if (this.shell.exitCode !== null || this.shell.signalCode !== null)
          throw new Error(`the shell ended (${this.shell.exitCode ?? this.shell.signalCode})`);
        return check();
      },
      { what, timeout },
    ).catch((err) => {
      // waitFor keeps a check's own error as "last"; an ended shell stops the soak at once.
      if (this.shell.exitCode !== null || this.shell.signalCode !== null)
        throw new Error(`the shell ended during "${what}"`);
      throw err;
    });
  }

  // Hands `link` to the running shell through its single-instance socket, as a second start
  // does, without starting one.
  async handOver(link) {
    const d = this.d;
    const peer = d.instancePeer(["send", d.instanceSocket, [d.home, program, link].join("|")]);
    await peer.exited;
    if (peer.events[0]?.ack == null)
      throw new Error(`hand-over of ${link}: ${JSON.stringify(peer.events)}`);
  }

  async pageCalls(n) {
    if (n === 0) return;
    const reports = (await this.d.reports()).length;
    const ready = this.log.count(MAIN_READY);
    const fragment = new URLSearchParams({ calls: JSON.stringify(CALLS), count: n, then: "/" });
    await this.handOver(`orvan://open?path=${encodeURIComponent(`/__demo/loop#${fragment}`)}`);
    const [{ report }] = await this.#until(async () => {
      const found = (await this.d.reports()).slice(reports);
      return found.length ? found : null;
    }, `${n} page calls`);
    if (report.done !== n || report.failed !== 0)
      this.problems.push(
        `page calls: ${report.done} of ${n}, ${report.failed} failed: ${report.error}`,
      );
    this.done.calls += report.done - report.failed;
    // The loop page goes back to the chat page, which the palette's questions need.
    await this.#until(() => this.log.count(MAIN_READY) > ready, "the chat page again");
  }

  async paletteTrip() {
    const d = this.d;
    const answers = this.log.count(ANSWER);
    await quickShortcutUntilMapped(d);
    if (this.palette === undefined) {
      this.palette = await d.waitForWindow(PALETTE_TITLE);
      await this.#until(() => this.log.count(PALETTE_READY) >= 1, "the palette page");
      for (const pid of webProcesses(this.shell)) this.seen.add(pid);
    }
    await this.#until(
      async () => (await d.activeWindow()) === this.palette,
      "the palette in front",
    );
    await d.x("xdotool", ["type", "--delay", "5", `soru ${this.done.palette}`]);
    await d.x("xdotool", ["key", "Return"]);
    await this.#until(() => this.log.count(ANSWER) > answers, "the answer");
    await hidePalette(d, this.palette);
    this.done.palette++;
  }

  async feed(n) {
    // The chat page's first look at the feed takes what is there as read: items go in after it.
    await this.#until(() => this.log.followedBy(MAIN_READY, FEED_POLLED), "the page's first poll");
    const items = Array.from({ length: n }, (_, i) => ({
      id: `soak-${this.fed + i}`,
      project: "soak",
      text: `Bildirim ${this.fed + i}`,
    }));
    this.fed += n;
    if (n) await this.d.addFeedItem(items);
  }

  // Waits until every fed item has been announced; the page polls the feed every 10 s.
  async notificationsShown() {
    const sent = await this.#until(() => {
      const n = this.d.peerRecords("notify").filter((r) => r.summary === "Orvan · soak").length;
      return n >= this.fed ? n : null;
    }, `${this.fed} notifications`);
    this.done.notifications = sent - this.notifiedBefore;
  }

  async reload() {
    const ready = this.log.count(MAIN_READY);
    await this.tray.click("Yenile");
    await this.#until(() => this.log.count(MAIN_READY) > ready, "the reloaded page");
    this.done.reloads++;
  }

  async killMainWebProcess() {
    const wait = this.lastKill + KILL_SPACING_MS - performance.now();
    if (wait > 0) await sleep(wait);
    const ended = this.log.count(MAIN_ENDED);
    const ready = this.log.count(MAIN_READY);
    const errorPages = this.log.count(ERROR_PAGE);
    process.kill(this.mainWeb, "SIGKILL");
    this.lastKill = performance.now();
    await this.#until(() => this.log.count(MAIN_ENDED) > ended, "the end in the log");
    await this.#until(() => this.log.count(MAIN_READY) > ready, "the page after the kill");
    if (this.log.count(ERROR_PAGE) > errorPages)
      this.problems.push("a kill brought the error page");
    const fresh = webProcesses(this.shell).filter((pid) => !this.seen.has(pid));
    if (fresh.length !== 1) this.problems.push(`after a kill, new web processes: ${fresh}`);
    for (const pid of fresh) this.seen.add(pid);
    this.mainWeb = fresh[0];
    this.done.kills++;
  }

  async secondStart() {
    const handed = this.log.count(HANDED_OVER);
    // Every other one carries a link: the settings window, a window of its own.
    const args = this.done.starts % 2 ? ["orvan://settings"] : [];
    const copy = this.d.launch(args, { program });
    const { code, signal } = await copy.exited;
    if (code !== 0) this.problems.push(`second start ${args}: ${code ?? signal}: ${copy.output}`);
    await this.#until(() => this.log.count(HANDED_OVER) > handed, "the hand-over in the log");
    this.done.starts++;
  }

  // One round: `amounts` of each kind of work.
  async round(amounts) {
    await this.feed(amounts.notifications);
    for (let i = 0; i < amounts.palette; i++) await this.paletteTrip();
    // Before anything loads the page again, which would take the unpolled items as old.
    await this.notificationsShown();
    await this.pageCalls(amounts.calls);
    for (let i = 0; i < amounts.reloads; i++) await this.reload();
    for (let i = 0; i < amounts.starts; i++) await this.secondStart();
    for (let i = 0; i < amounts.kills; i++) await this.killMainWebProcess();
  }

  // The shell's and its WebKit processes' figures, after the windows have settled.
  async sample(label) {
    if (this.palette !== undefined) await hidePalette(this.d, this.palette);
    await sleep(Number(opts.settle) * 1000);
    const web = webProcesses(this.shell);
    const rows = [
      ["shell", this.shell.pid],
      ["web: main window", this.mainWeb],
      ...web.filter((pid) => pid !== this.mainWeb).map((pid) => ["web: palette, settings", pid]),
      ...groupProcesses(this.shell, "WebKitNetworkProcess").map((pid) => ["network", pid]),
    ];
    return {
      label,
      minutes: (performance.now() - this.t0) / 60000,
      done: { ...this.done },
      processes: rows.map(([role, pid]) => ({ role, pid, ...usage(pid) })),
    };
  }

  // Tray "Çıkış"; the shell's output once it has ended (a sanitizer's report comes at exit).
  async quit() {
    await this.tray.click("Çıkış");
    // A sanitized shell checks for leaks on its way out, which takes a while.
    const ended = await within(180000, this.shell.exited, "the shell's exit").catch(() => null);
    return { ended, output: this.shell.output };
  }
}

// ---- figures

const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`;

function table(samples) {
  const header = ["process", ...samples.map((s) => s.label)];
  const lines = [
    `| ${header.join(" | ")} |`,
    `| ${header.map((h, i) => (i === 0 ? "---" : "---:")).join(" | ")} |`,
  ];
  const roles = [...new Set(samples.flatMap((s) => s.processes.map((p) => p.role)))];
  for (const role of roles) {
    for (const [name, show] of [
      ["RSS", (p) => mb(p.rssKb)],
      ["descriptors", (p) => String(p.fds)],
      ["threads", (p) => String(p.threads)],
    ]) {
      const cells = samples.map((s) => {
        const found = s.processes.filter((p) => p.role === role && p.rssKb !== undefined);
        return found.length ? found.map(show).join(", ") : "—";
      });
      lines.push(`| ${role} ${name} | ${cells.join(" | ")} |`);
    }
  }
  return lines.join("\n");
}

function verdicts(first, last) {
  const shellOf = (s) => s.processes.find((p) => p.role === "shell");
  const a = shellOf(first);
  const b = shellOf(last);
  if (!a?.rssKb || !b?.rssKb) return "shell figures missing: no verdict";
  const met = (ok) => (ok ? "met" : "NOT met");
  const growth = b.rssKb - a.rssKb;
  return [
    `| target | start | end | |`,
    `| --- | ---: | ---: | --- |`,
    `| shell RSS growth after warm-up < 10 MB | ${mb(a.rssKb)} | ${mb(b.rssKb)} (${growth >= 0 ? "+" : ""}${mb(growth)}) | ${met(growth < SHELL_RSS_GROWTH_TARGET_KB)} |`,
    `| shell descriptors back to start | ${a.fds} | ${b.fds} | ${met(b.fds <= a.fds)} |`,
    `| shell threads back to start | ${a.threads} | ${b.threads} | ${met(b.threads <= a.threads)} |`,
  ].join("\n");
}

async function main() {
  const soak = new Soak();
  const samples = [];
  let failure = null;
  let quit = null;
  console.log(`soak of ${program}, scale ${scale}: ${JSON.stringify(work)} in ${ROUNDS} rounds`);
  try {
    await soak.start();
    soak.t0 = performance.now();
    // Warm-up: one of everything, so that every window, cache and pool exists at the start.
    await soak.round({ calls: 30, palette: 2, notifications: 1, reloads: 1, starts: 2, kills: 1 });
    soak.notifiedBefore = soak.fed;
    soak.done = { calls: 0, palette: 0, notifications: 0, reloads: 0, kills: 0, starts: 0 };
    samples.push(await soak.sample("start"));
    for (let r = 0; r < ROUNDS; r++) {
      await soak.round(Object.fromEntries(Object.entries(work).map(([k, n]) => [k, share(n, r)])));
      console.log(`round ${r + 1}/${ROUNDS}: ${JSON.stringify(soak.done)}`);
      if (r + 1 === ROUNDS / 2) samples.push(await soak.sample("middle"));
    }
    samples.push(await soak.sample("end"));
  } catch (err) {
    failure = err;
    console.log(`work stopped: ${err.stack ?? err}`);
    console.log(`the shell's last log lines:\n${soak.log?.lines.slice(-30).join("\n")}`);
  }
  try {
    if (soak.shell && soak.shell.exitCode === null && soak.shell.signalCode === null && soak.tray)
      quit = await soak.quit();
  } catch (err) {
    console.log(`quitting: ${err.message}`);
  }
  const output = soak.shell?.output ?? "";
  if (opts.output) writeFileSync(opts.output, output);
  soak.log?.close();
  await soak.d?.stop();

  console.log(
    `\n### Soak (scale ${scale}, ${samples.at(-1)?.minutes.toFixed(1) ?? "?"} min of work)\n`,
  );
  console.log(`work done: ${JSON.stringify(soak.done)}; targets: ${JSON.stringify(work)}\n`);
  if (samples.length) console.log(`${table(samples)}\n`);
  if (samples.length >= 2) console.log(`${verdicts(samples[0], samples.at(-1))}\n`);
  for (const problem of soak.problems) console.log(`problem: ${problem}`);
  const ended = quit?.ended;
  console.log(
    ended
      ? `shell after "Çıkış": exit code ${ended.code}${ended.signal ? `, signal ${ended.signal}` : ""}`
      : 'shell did not end after "Çıkış"',
  );
  const sanitizer = output
    .split("\n")
    .filter((l) => /^(SUMMARY: |==\d+==ERROR: |Direct leak|Indirect leak)/.test(l));
  if (program.includes("asan") || process.env.ASAN_OPTIONS)
    console.log(sanitizer.length ? sanitizer.join("\n") : "sanitizers: no report");
  const crashed = failure !== null || !ended || ended.signal !== null;
  process.exitCode = crashed ? 1 : 0;
}

await main();
