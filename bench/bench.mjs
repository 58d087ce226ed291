// Start-up, memory and idle cost of the shell beside Debian's surf (bare
// WebKitGTK) and chromium --app, all opening the same page in one run; and the
// shell's command round trip page → host → page. Figures are printed, never
// asserted.
//
//   node bench/bench.mjs [--runs N] [--idle SECONDS] [--programs orvan,surf,chromium]
//                        [--profiles cold,warm,data] [--roundtrip N] [--palette N] [--detail]
//                        [--json FILE] [--session x11|kwin]
//
// A program may carry extra environment for trying a cause, as its own column:
// --programs orvan,orvan@WEBKIT_DISABLE_COMPOSITING_MODE=1,surf
//
// Each program runs on a private desktop (Xvfb, window manager, session bus,
// fresh HOME). "cold": a fresh profile for every start; "warm": one profile,
// filled by the warm-up start, kept for the measured ones; "data": one profile filled with what
// weeks of a service leave (a few hundred cookies, local storage, some megabytes of IndexedDB
// and HTTP cache: page_server.mjs's /fill), the same for every program, then a warm-up start
// and the measured ones. A warm-up start of
// every program comes first either way, so that files are in the page cache.
// --palette N: the quick-ask shortcut until the palette is mapped, the first time (window
// and page created) and N times more (shown again), and the memory the palette and the
// settings window add to the shell's tree together.
//
// --session kwin: the same on a headless KWin (Wayland) session instead of Xvfb and openbox:
// the shell and chromium (--ozone-platform=wayland) as Wayland clients, surf, which has no
// Wayland mode, through the session's Xwayland; the palette, a layer-shell surface there, timed
// by KWin's fake input until KWin adds it (bench/tools/kwin_press_map.cpp).
//
// A start during which other processes of the machine used more than
// --quiet-limit of a core is done again (up to three times, then marked).
import { execFile, spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  lstatSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { parseArgs } from "node:util";
import { BINARY, Desktop, REPO, sleep, waitFor } from "../tests/e2e/harness.mjs";
import { KWinDesktop } from "../tests/e2e/kwin.mjs";
import { COOKIES_PER_HOST, PageServer } from "./page_server.mjs";
import { PALETTE_TITLE, hidePalette, quickShortcutUntilMapped } from "./palette_keys.mjs";
import {
  cpuSeconds,
  machineBusySeconds,
  memoryByKind,
  residentBytes,
  tree,
  uniqueResidentBytes,
} from "./process_tree.mjs";

const { values: opts } = parseArgs({
  options: {
    runs: { type: "string", default: "5" },
    // The kernel counts CPU time in 10 ms ticks per process: over 30 s that is ±0.03 % per
    // process, as much as the difference between two idle programs.
    idle: { type: "string", default: "120" },
    // Seconds after ready at which the idle figure starts: before that a program is still
    // finishing its start (the tail below).
    "idle-after": { type: "string", default: "20" },
    programs: { type: "string", default: "orvan,surf,chromium" },
    profiles: { type: "string", default: "cold,warm,data" },
    roundtrip: { type: "string", default: "1000" },
    palette: { type: "string" }, // 10 presses on X11, 20 on KWin
    "quiet-limit": { type: "string", default: "0.25" },
    settle: { type: "string", default: "2" },
    detail: { type: "boolean", default: false },
    // "animate": the page turns a spinner and scrolls a long list without end, and
    // the idle figure becomes the CPU that costs.
    page: { type: "string", default: "plain" },
    json: { type: "string" },
    session: { type: "string", default: "x11" },
  },
});
if (!["x11", "kwin"].includes(opts.session))
  throw new Error(`no session ${opts.session} (x11, kwin)`);
const ON_KWIN = opts.session === "kwin";
const RUNS = Number(opts.runs);
const IDLE_SECONDS = Number(opts.idle);
const IDLE_AFTER_MS = Number(opts["idle-after"]) * 1000;
const SETTLE_MS = Number(opts.settle) * 1000;
const QUIET_LIMIT = Number(opts["quiet-limit"]);
const PORT = 48160; // one of the service origins the shell grants its bridge to

const server = new PageServer(PORT);

const KWIN_PRESS_MAP = path.resolve(
  process.env.ORVAN_KWIN_PRESS_MAP ?? path.join(REPO, "build/tests/kwin-press-map"),
);

// A private desktop as a user finds it once logged in: on KWin, Xwayland and the desktop portal
// already running (both start on demand), so that no program's start pays for them.
async function startDesktop() {
  if (!ON_KWIN) return Desktop.start({ demoPorts: [] });
  const d = await KWinDesktop.start({ demoPorts: [] });
  try {
    await new Promise((resolve, reject) =>
      spawn("xprop", ["-root", "-len", "0"], { env: d.xwaylandEnv(), stdio: "ignore" })
        .on("exit", (code) => (code === 0 ? resolve() : reject(new Error("no Xwayland"))))
        .on("error", reject),
    );
    await d.busCall("StartServiceByName", "org.freedesktop.portal.Desktop", "0");
    await waitFor(() => d.hasName("org.freedesktop.impl.portal.desktop.kde"), {
      what: "the KDE portal",
    });
  } catch (err) {
    await d.stop();
    throw err;
  }
  return d;
}

const PROGRAMS = {
  orvan: {
    label: "orvan-desktop",
    available: () => existsSync(BINARY),
    launch(d, url, env) {
      d.writeSettings({ server_url: url });
      return d.launch([], { env });
    },
  },
  surf: {
    label: ON_KWIN ? "surf (Xwayland)" : "surf",
    available: () => onPath("surf"),
    launch: (d, url, env) =>
      ON_KWIN
        ? spawn("surf", [url], {
            env: d.xwaylandEnv(env),
            cwd: d.home,
            stdio: "ignore",
            detached: true,
          })
        : spawnIn(d, env, "surf", [url]),
  },
  chromium: {
    label: ON_KWIN ? "chromium --app (Wayland)" : "chromium --app",
    available: () => onPath("chromium"),
    // Its network service writes cookies every 30 s and loses what is not written when the
    // browser ends within that time: a filled profile waits for the write.
    written: 31000,
    launch: (d, url, env) =>
      spawnIn(d, env, "chromium", [
        `--app=${url}`,
        ...(ON_KWIN ? ["--ozone-platform=wayland"] : []),
        `--user-data-dir=${path.join(d.home, "chromium-profile")}`,
        "--no-first-run",
        "--no-default-browser-check",
        "--password-store=basic",
        // Chromium refuses to run as root with its sandbox.
        ...(process.getuid() === 0 ? ["--no-sandbox"] : []),
      ]),
  },
};

// "name" or "name@KEY=VALUE@…": one of PROGRAMS, with extra environment.
function programOf(column) {
  const [name, ...settings] = column.split("@");
  const base = PROGRAMS[name];
  if (!base) throw new Error(`no program ${name} (${Object.keys(PROGRAMS).join(", ")})`);
  const env = Object.fromEntries(
    settings.map((kv) => [kv.slice(0, kv.indexOf("=")), kv.slice(kv.indexOf("=") + 1)]),
  );
  return {
    key: column,
    name,
    label: settings.length ? `${base.label} ${settings.join(" ")}` : base.label,
    available: base.available,
    written: base.written ?? 0,
    launch: (d, url) => base.launch(d, url, env),
  };
}

function onPath(name) {
  return (process.env.PATH ?? "").split(":").some((dir) => existsSync(path.join(dir, name)));
}

function spawnIn(d, env, cmd, args) {
  return spawn(cmd, args, { env: d.env(env), cwd: d.home, stdio: "ignore", detached: true });
}

async function stopProgram(child) {
  const group = -child.pid;
  try {
    process.kill(group, "SIGTERM");
  } catch {
    return;
  }
  const deadline = Date.now() + 3000;
  while (Date.now() < deadline) {
    try {
      process.kill(group, 0);
    } catch {
      return;
    }
    await sleep(100);
  }
  try {
    process.kill(group, "SIGKILL");
  } catch {
    // gone
  }
}

// Ends a program as a user's quit would: SIGTERM to its own process, so that it writes what it
// keeps (Chromium's network service writes its cookies at its end), then its whole group.
async function quitProgram(child) {
  const ended = new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once("exit", resolve);
  });
  try {
    process.kill(child.pid, "SIGTERM");
  } catch {
    // gone
  }
  await Promise.race([ended, sleep(15000)]);
  // Its helpers finish their writes after it (Chromium's network service): the group's end.
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    try {
      process.kill(-child.pid, 0);
    } catch {
      return;
    }
    await sleep(100);
  }
  await stopProgram(child);
}

// Where each program keeps its cookies on disk, and how to count them there.
const COOKIE_STORES = {
  orvan: { file: ".local/share/dev.orvan.desktop/web/cookies.sqlite", table: "moz_cookies" },
  // Chromium's own profile layout has it in Default/Network/ from version 96 on; Debian's keeps
  // it in Default/.
  chromium: {
    file: ["chromium-profile/Default/Network/Cookies", "chromium-profile/Default/Cookies"],
    table: "cookies",
  },
  surf: { file: ".surf/cookies.txt" },
};

function storedCookies(name, home) {
  const store = COOKIE_STORES[name];
  const file = [store?.file ?? []]
    .flat()
    .map((f) => path.join(home, f))
    .find((f) => existsSync(f));
  if (!file) return 0;
  if (!store.table) {
    return readFileSync(file, "utf8")
      .split("\n")
      .filter((l) => l.trim() && (!l.startsWith("#") || l.startsWith("#HttpOnly_"))).length;
  }
  return new Promise((resolve) =>
    execFile("sqlite3", ["-readonly", file, `SELECT count(*) FROM ${store.table}`], (err, out) =>
      resolve(err ? 0 : Number(out.trim())),
    ),
  );
}

function treeBytes(dir) {
  let bytes = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) bytes += treeBytes(full);
    else if (entry.isFile()) bytes += lstatSync(full).size;
  }
  return bytes;
}

// Fills `program`'s profile on desktop `d` (see page_server.mjs's /fill) and answers what it
// then keeps on disk.
async function fillProfile(program, d) {
  server.reset();
  const child = program.launch(d, `${server.url}fill`);
  try {
    await waitFor(() => server.filled, {
      what: `${program.label}'s profile filled`,
      timeout: 120000,
      interval: 50,
    });
    await sleep(program.written);
  } finally {
    await quitProgram(child);
  }
  return { cookies: await storedCookies(program.name, d.home), bytes: treeBytes(d.home) };
}

// CPU seconds that processes of this run did not use: other load on the machine.
function foreignLoad(busyBefore, busyAfter, ownSeconds, wallSeconds) {
  return Math.max(0, busyAfter - busyBefore - ownSeconds) / wallSeconds;
}

// The desktop's own processes (X server, bus, window manager), not the program's. A KWin
// session's compositor, Xwayland, bus and portals all descend from its process, which leads a
// process group of its own.
function desktopCpu(d, program) {
  const session = d.session?.pid;
  const own = d.children.filter((c) => c.pid && c.pid !== program?.pid && c.pid !== session);
  return cpuSeconds([
    ...own.map((c) => ({ pid: c.pid, cpu: 0 })),
    ...(session ? tree(session) : []),
  ]);
}

// One start of `program` on desktop `d`; null fields where a step was not reached.
// `until`: what to wait for after the page is ready, before the figures are taken.
const PAGE_URL = opts.page === "animate" ? `${server.url}?animate=1` : server.url;

async function oneStart(program, d, { idle, url = PAGE_URL, until = null }) {
  server.reset();
  const ownBefore = desktopCpu(d, null);
  const selfBefore = process.cpuUsage();
  const busyBefore = machineBusySeconds();
  const t0 = performance.now();
  const child = program.launch(d, url);
  try {
    const ready = await waitFor(() => server.first("/ready", t0), {
      what: `${program.label} ready`,
      timeout: 60000,
      interval: 5,
    }).catch((err) => {
      // The shell's own account of why, where it gives one.
      const said = [child.output, ...(child.output !== undefined ? d.logEntries().slice(-20) : [])];
      throw new Error(`${err.message}\n${said.filter(Boolean).join("\n")}`);
    });
    const readyCpu = cpuSeconds(tree(child.pid));
    if (until) await until();
    await sleep(SETTLE_MS);
    const processes = tree(child.pid);
    const result = {
      firstRequest: server.first(null, t0).time - t0,
      getRoot: server.first("/", t0).time - t0,
      ready: ready.time - t0,
      cpuUntilReady: readyCpu,
      processes: processes.length,
      rss: residentBytes(processes),
      uniqueRss: uniqueResidentBytes(processes),
      tailCpu: null,
      idleCpu: null,
    };
    if (opts.detail)
      result.detail = processes.map((p) => ({ name: p.name, kinds: memoryByKind(p.pid) }));
    if (idle > 0) {
      // From the figures' moment on to IDLE_AFTER_MS the start's own after-work (collecting
      // its garbage, releasing what it used) is still under way: a figure of its own.
      const tailSince = performance.now();
      const tailCpu = cpuSeconds(tree(child.pid));
      await sleep(Math.max(0, ready.time + IDLE_AFTER_MS - performance.now()));
      const before = cpuSeconds(tree(child.pid));
      result.tailCpu = (before - tailCpu) / ((performance.now() - tailSince) / 1000);
      await sleep(idle * 1000);
      result.idleCpu = (cpuSeconds(tree(child.pid)) - before) / idle;
    }
    const wall = (performance.now() - t0) / 1000;
    const own =
      cpuSeconds(tree(child.pid)) +
      desktopCpu(d, child) -
      ownBefore +
      (process.cpuUsage(selfBefore).user + process.cpuUsage(selfBefore).system) / 1e6;
    result.foreign = foreignLoad(busyBefore, machineBusySeconds(), own, wall);
    return result;
  } finally {
    await stopProgram(child);
  }
}

async function quietStart(program, d, options) {
  let result;
  for (let attempt = 0; attempt < 3; attempt++) {
    result = await oneStart(program, d, options);
    if (result.foreign <= QUIET_LIMIT) return result;
    process.stderr.write(
      `  ${program.label}: other load ${result.foreign.toFixed(2)} cores, done again\n`,
    );
    await sleep(2000);
  }
  result.disturbed = true;
  return result;
}

// What each program's data-filled profile held on disk: cookies, bytes of its HOME.
const filled = new Map();

// RUNS starts of every program, taking turns, so that a slow drift of the
// machine touches all of them alike.
async function measure(programs, profile) {
  const results = new Map(programs.map((p) => [p.key, []]));
  if (profile === "warm" || profile === "data") {
    const desktops = new Map();
    try {
      for (const p of programs) {
        desktops.set(p.key, await startDesktop());
        if (profile === "data") filled.set(p.key, await fillProfile(p, desktops.get(p.key)));
        await oneStart(p, desktops.get(p.key), { idle: 0 }); // fills the profile
      }
      for (let i = 0; i < RUNS; i++) {
        for (const p of programs) {
          results.get(p.key).push(await quietStart(p, desktops.get(p.key), { idle: 0 }));
        }
      }
    } finally {
      for (const d of desktops.values()) await d.stop();
    }
  } else {
    for (let i = 0; i < RUNS; i++) {
      for (const p of programs) {
        const d = await startDesktop();
        try {
          const idle = i === 0 ? IDLE_SECONDS : 0;
          results.get(p.key).push(await quietStart(p, d, { idle }));
        } finally {
          await d.stop();
        }
      }
    }
  }
  return results;
}

async function roundTrip(count) {
  const d = await startDesktop();
  try {
    const until = () =>
      waitFor(() => server.roundTrips, { what: "the round trips", timeout: 120000 });
    await oneStart(programOf("orvan"), d, {
      idle: 0,
      url: `${server.url}?roundtrip=${count}`,
      until,
    });
    const { isolated, times } = server.roundTrips;
    if (!isolated)
      process.stderr.write("round trip: page not cross-origin isolated, coarse clock\n");
    return times;
  } finally {
    await d.stop();
  }
}

const SETTINGS_TITLE = "Orvan Ayarları";

// On KWin the portal binds the shortcut once the shell asks, after its start.
const QUICK_BOUND = "kısayol kayıtlı: CmdOrCtrl+Shift+Space (masaüstünde Ctrl+Shift+Space)";

// `count` presses of the quick-ask shortcut on KWin, each hidden again with Escape; the
// milliseconds from each press until KWin added the palette's layer surface.
function kwinPressMap(d, pid, count) {
  return new Promise((resolve, reject) => {
    execFile(
      KWIN_PRESS_MAP,
      [String(pid), String(count), "ctrl+shift+space", "esc"],
      { env: d.env(), timeout: 30000 * count },
      (err, stdout, stderr) =>
        err
          ? reject(new Error(stderr || err))
          : resolve(stdout.split("\n").filter(Boolean).map(Number)),
    );
  });
}

async function paletteFigures(count) {
  const d = await startDesktop();
  server.reset();
  const t0 = performance.now();
  const child = programOf("orvan").launch(d, PAGE_URL);
  try {
    await waitFor(() => server.first("/ready", t0), { what: "page ready", timeout: 60000 });
    if (ON_KWIN) {
      await waitFor(() => d.logEntries().includes(QUICK_BOUND), {
        what: "the quick-ask shortcut bound by the portal",
      });
    }
    await sleep(SETTLE_MS);
    const before = uniqueResidentBytes(tree(child.pid));
    if (ON_KWIN) {
      const [first, ...again] = await kwinPressMap(d, child.pid, count + 1);
      const link = d.launch(["orvan://settings"]);
      await link.exited;
      await d.waitForToplevel(SETTINGS_TITLE);
      await sleep(SETTLE_MS + 1000);
      const added = uniqueResidentBytes(tree(child.pid)) - before;
      return { first, again, added };
    }
    const first = await quickShortcutUntilMapped(d);
    const id = await d.waitForWindow(PALETTE_TITLE);
    await sleep(SETTLE_MS); // its page loads
    const again = [];
    for (let i = 0; i < count; i++) {
      await hidePalette(d, id);
      await sleep(200);
      again.push(await quickShortcutUntilMapped(d));
    }
    await hidePalette(d, id);
    const link = d.launch(["orvan://settings"]);
    await link.exited;
    await d.waitForWindow(SETTINGS_TITLE);
    await sleep(SETTLE_MS + 1000);
    const added = uniqueResidentBytes(tree(child.pid)) - before;
    return { first, again, added };
  } finally {
    await stopProgram(child);
    await d.stop();
  }
}

// ---- figures

const sorted = (xs) => [...xs].sort((a, b) => a - b);
function median(xs) {
  const s = sorted(xs);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
const quantile = (xs, q) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

function summary(results, key) {
  const xs = results.map((r) => r[key]).filter((x) => x !== null && x !== undefined);
  if (!xs.length) return null;
  return { median: median(xs), min: Math.min(...xs), max: Math.max(...xs) };
}

const METRICS = [
  ["firstRequest", "first request", (v) => `${v.toFixed(0)} ms`],
  ["getRoot", 'GET "/"', (v) => `${v.toFixed(0)} ms`],
  ["ready", "page ready", (v) => `${v.toFixed(0)} ms`],
  ["cpuUntilReady", "CPU until ready", (v) => `${v.toFixed(2)} s`],
  ["rss", "tree RSS", (v) => `${(v / 2 ** 20).toFixed(0)} MB`],
  ["uniqueRss", "tree-unique RSS", (v) => `${(v / 2 ** 20).toFixed(0)} MB`],
  [
    "tailCpu",
    `CPU ${SETTLE_MS / 1000}–${IDLE_AFTER_MS / 1000} s after ready`,
    (v) => `${(v * 100).toFixed(2)} %`,
  ],
  [
    "idleCpu",
    `${opts.page === "animate" ? "CPU while animating" : "idle CPU"}, ${IDLE_AFTER_MS / 1000}–${IDLE_AFTER_MS / 1000 + IDLE_SECONDS} s`,
    (v) => `${(v * 100).toFixed(2)} %`,
  ],
  ["processes", "processes", (v) => `${v.toFixed(0)}`],
];

// `results`: program key → its starts; `programs` in column order.
function table(profile, programs, results) {
  const reference = programs.find((p) => p.key === "orvan");
  const peers = ["surf", "chromium"].filter((key) => results.has(key));
  const lines = [
    `### ${profile === "data" ? "data-filled" : profile} profile${ON_KWIN ? " on KWin (Wayland)" : ""} (median, min–max of ${RUNS} starts)`,
    "",
    `| | ${programs.map((p) => p.label).join(" | ")} |${peers.map((k) => ` orvan ÷ ${k} |`).join("")}`,
    `|---|${programs.map(() => "---|").join("")}${peers.map(() => "---|").join("")}`,
  ];
  for (const [key, title, format] of METRICS) {
    const cells = programs.map((p) => {
      const s = summary(results.get(p.key), key);
      if (!s) return "—";
      return s.min === s.max
        ? format(s.median)
        : `${format(s.median)} (${format(s.min)}–${format(s.max)})`;
    });
    const ratios = peers.map((peer) => {
      const a = reference && summary(results.get(reference.key), key);
      const b = summary(results.get(peer), key);
      return a && b && b.median > 0 ? `${(a.median / b.median).toFixed(2)}×` : "—";
    });
    lines.push(`| ${title} | ${[...cells, ...ratios].join(" | ")} |`);
  }
  if (profile === "data") {
    const held = programs.map((p) => {
      const f = filled.get(p.key);
      return f
        ? `${p.label} ${f.cookies} cookies on disk, ${(f.bytes / 2 ** 20).toFixed(1)} MB`
        : `${p.label} —`;
    });
    lines.push(
      "",
      `Profile as filled (${2 * COOKIES_PER_HOST} cookies set on two hosts): ${held.join("; ")}.`,
    );
  }
  const disturbed = programs.filter((p) => results.get(p.key).some((r) => r.disturbed));
  if (disturbed.length) {
    lines.push("", `Disturbed by other load: ${disturbed.map((p) => p.label).join(", ")}.`);
  }
  return lines.join("\n");
}

function detailTable(programs, results) {
  const lines = ["### Memory by kind (PSS of the first start, largest 12 per process)", ""];
  for (const program of programs) {
    const detail = results.get(program.key)[0]?.detail;
    if (!detail) continue;
    for (const p of detail) {
      const top = [...p.kinds.entries()].sort((a, b) => b[1] - a[1]).slice(0, 12);
      const total = [...p.kinds.values()].reduce((a, b) => a + b, 0);
      lines.push(`- ${program.label} / ${p.name}: ${(total / 2 ** 20).toFixed(1)} MB`);
      for (const [kind, bytes] of top) lines.push(`  - ${(bytes / 2 ** 20).toFixed(1)} MB ${kind}`);
    }
  }
  return lines.join("\n");
}

async function main() {
  const programs = opts.programs
    .split(",")
    .map(programOf)
    .filter((p) => {
      if (p.available()) return true;
      process.stderr.write(`${p.name}: not installed, left out\n`);
      return false;
    });
  await server.start();
  const raw = {};
  try {
    for (const program of programs) {
      const d = await startDesktop();
      try {
        await oneStart(program, d, { idle: 0 }); // the page cache
      } finally {
        await d.stop();
      }
    }
    for (const profile of opts.profiles.split(",").filter(Boolean)) {
      process.stderr.write(`${profile} profile\n`);
      const results = await measure(programs, profile);
      raw[profile] = Object.fromEntries(results);
      const printed = [table(profile, programs, results)];
      if (opts.detail) printed.push(detailTable(programs, results));
      console.log(printed.join("\n\n") + "\n");
    }
    const count = Number(opts.roundtrip);
    if (count > 0 && programs.some((p) => p.key === "orvan")) {
      const times = await roundTrip(count);
      raw.roundTrip = times;
      console.log(
        `### Command round trip page → host → page (orvan-desktop, ${times.length} calls)\n\n` +
          `median ${median(times).toFixed(3)} ms, p99 ${quantile(times, 0.99).toFixed(3)} ms, ` +
          `max ${Math.max(...times).toFixed(3)} ms\n`,
      );
    }
    const presses = Number(opts.palette ?? (ON_KWIN ? 20 : 10));
    if (presses > 0 && programs.some((p) => p.key === "orvan")) {
      const { first, again, added } = await paletteFigures(presses);
      raw.palette = { first, again, added };
      const memory =
        `palette and settings window together add ${(added / 2 ** 20).toFixed(0)} MB ` +
        `tree-unique RSS\n`;
      if (ON_KWIN) {
        console.log(
          `### Quick-ask shortcut → palette shown (orvan-desktop on KWin, fake-input press ` +
            `through the portal until KWin adds the layer surface)\n\n` +
            `first (window and page created) ${first.toFixed(1)} ms; ` +
            `shown again: median ${median(again).toFixed(1)} ms, ` +
            `p90 ${quantile(again, 0.9).toFixed(1)} ms, ` +
            `min–max ${Math.min(...again).toFixed(1)}–${Math.max(...again).toFixed(1)} ms ` +
            `over ${again.length} presses (for reference: under 50 ms)\n\n` +
            memory,
        );
      } else {
        console.log(
          `### Quick-ask shortcut → palette mapped (orvan-desktop, XTest press to MapNotify)\n\n` +
            `first (window and page created) ${first.toFixed(1)} ms; ` +
            `shown again: median ${median(again).toFixed(1)} ms, ` +
            `min–max ${Math.min(...again).toFixed(1)}–${Math.max(...again).toFixed(1)} ms ` +
            `over ${again.length} presses\n\n` +
            memory,
        );
      }
    }
  } finally {
    await server.stop();
  }
  if (opts.json) {
    mkdirSync(path.dirname(opts.json), { recursive: true });
    const plain = (k, v) => (v instanceof Map ? Object.fromEntries(v) : v);
    writeFileSync(opts.json, JSON.stringify(raw, plain, 2));
  }
}

await main();
