// Start-up and memory of the shell, printed as figures (never asserted).
//
//   node bench/startup.mjs [runs]
//
// For each run: a fresh private desktop (Xvfb, window manager, session bus) and
// the demo service; the time from process start to the demo service receiving
// the main window's first service page request and the page bridge's first
// feed poll, and the peak resident memory of the shell and its web processes.
// Beside it, the same page in `chromium --app` (what a user would otherwise
// use), when Chromium is installed.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { spawn } from "node:child_process";
import { Desktop, waitFor, sleep } from "../tests/e2e/harness.mjs";

const runs = Number(process.argv[2] ?? 3);
const PAGE = "http://127.0.0.1:48160/";

// Processes in a process group, with their peak resident set (VmHWM) in KiB.
function groupPeakKiB(pgid) {
  let total = 0;
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) !== pgid) continue;
      const hwm = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (hwm) total += Number(hwm[1]);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

async function firstRequest(d, path, since) {
  const hit = await waitFor(
    async () => (await d.requests()).find((r) => r.path === path && r.time >= since),
    { what: path, timeout: 60000, interval: 20 },
  );
  return hit.time - since;
}

async function shellRun() {
  const d = await Desktop.start();
  try {
    d.writeSettings({ server_url: PAGE });
    const t0 = Date.now();
    const shell = d.launch();
    const page = await firstRequest(d, "/", t0);
    const poll = await firstRequest(d, "/api/notifications", t0);
    await sleep(1000);
    return { page, poll, peakMiB: groupPeakKiB(shell.pid) / 1024 };
  } finally {
    await d.stop();
  }
}

async function chromiumRun() {
  const d = await Desktop.start();
  try {
    const t0 = Date.now();
    const child = spawn(
      "chromium",
      [
        `--app=${PAGE}`,
        `--user-data-dir=${d.root}/chromium`,
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
      { env: d.env(), stdio: "ignore", detached: true },
    );
    const page = await firstRequest(d, "/", t0);
    await sleep(1000);
    const peakMiB = groupPeakKiB(child.pid) / 1024;
    process.kill(-child.pid, "SIGKILL");
    return { page, poll: null, peakMiB };
  } finally {
    await d.stop();
  }
}

function summary(name, results) {
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const pick = (k) => results.map((r) => r[k]).filter((v) => v !== null);
  const line = [`${name.padEnd(16)}`, `page ${median(pick("page"))} ms`];
  if (pick("poll").length) line.push(`first poll ${median(pick("poll"))} ms`);
  line.push(`peak RSS ${median(pick("peakMiB")).toFixed(0)} MiB (summed over processes)`);
  console.log(line.join("  "));
  return median(pick("page"));
}

const shell = [];
for (let i = 0; i < runs; i++) shell.push(await shellRun());
const shellPage = summary("orvan-desktop", shell);
if (existsSync("/usr/bin/chromium")) {
  const chromium = [];
  for (let i = 0; i < runs; i++) chromium.push(await chromiumRun());
  const chromiumPage = summary("chromium --app", chromium);
  console.log(
    `start-up ratio orvan-desktop / chromium --app: ${(shellPage / chromiumPage).toFixed(2)}`,
  );
}
