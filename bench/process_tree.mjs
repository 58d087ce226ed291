// What a program and the processes it started cost, read from /proc.
import { closeSync, openSync, readFileSync, readSync, readdirSync } from "node:fs";

const PAGE_SIZE = 4096;
const TICKS_PER_SECOND = 100;

function readOr(file, fallback) {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return fallback;
  }
}

// pid, parent, process group and CPU seconds (own and reaped children) of one process.
function statOf(pid) {
  const stat = readOr(`/proc/${pid}/stat`, null);
  if (stat === null) return null;
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const ticks = Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
  return {
    pid,
    ppid: Number(fields[1]),
    pgid: Number(fields[2]),
    cpu: ticks / TICKS_PER_SECOND,
    name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")),
  };
}

function allProcesses() {
  return readdirSync("/proc")
    .filter((n) => /^\d+$/.test(n))
    .map((n) => statOf(Number(n)))
    .filter(Boolean);
}

// The program `root` and everything it started: its descendants, and the
// members of its process group that were handed to init on the way (a helper
// that double-forks).
export function tree(root) {
  const processes = allProcesses();
  const members = new Map();
  const add = (p) => members.set(p.pid, p);
  const first = processes.find((p) => p.pid === root);
  if (!first) return [];
  add(first);
  for (const p of processes) if (p.pgid === first.pgid) add(p);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of processes) {
      if (!members.has(p.pid) && members.has(p.ppid)) {
        add(p);
        grew = true;
      }
    }
  }
  return [...members.values()];
}

export function cpuSeconds(processes) {
  return processes.reduce((sum, p) => sum + (statOf(p.pid)?.cpu ?? p.cpu), 0);
}

// Busy CPU seconds of the whole machine since boot.
export function machineBusySeconds() {
  const [, ...values] = readFileSync("/proc/stat", "utf8").split("\n")[0].trim().split(/\s+/);
  const [user, nice, system, , , irq, softirq, steal] = values.map(Number);
  return (user + nice + system + irq + softirq + steal) / TICKS_PER_SECOND;
}

export function residentBytes(processes) {
  let kib = 0;
  for (const p of processes) {
    const m = /^VmRSS:\s+(\d+) kB/m.exec(readOr(`/proc/${p.pid}/status`, ""));
    if (m) kib += Number(m[1]);
  }
  return kib * 1024;
}

// Address ranges of a process that have resident pages at all.
function residentRanges(pid) {
  const ranges = [];
  let current = null;
  for (const line of readOr(`/proc/${pid}/smaps`, "").split("\n")) {
    const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
    if (range) {
      current = { start: Number.parseInt(range[1], 16), end: Number.parseInt(range[2], 16) };
      continue;
    }
    const rss = /^Rss:\s+(\d+) kB/.exec(line);
    if (rss && current && Number(rss[1]) > 0) ranges.push(current);
  }
  return ranges;
}

// Resident memory of the tree counting each physical page once, however many
// of its processes map it: page frame numbers from /proc/PID/pagemap (which
// needs root for the frame numbers; without them the result is null).
export function uniqueResidentBytes(processes) {
  const frames = new Set();
  const chunkPages = 1 << 16;
  const buffer = Buffer.alloc(chunkPages * 8);
  let sawFrame = false;
  for (const p of processes) {
    let fd;
    try {
      fd = openSync(`/proc/${p.pid}/pagemap`, "r");
    } catch {
      continue;
    }
    try {
      for (const { start, end } of residentRanges(p.pid)) {
        for (let page = start / PAGE_SIZE; page < end / PAGE_SIZE; page += chunkPages) {
          const pages = Math.min(chunkPages, end / PAGE_SIZE - page);
          const read = readSync(fd, buffer, 0, pages * 8, page * 8);
          for (let off = 0; off + 8 <= read; off += 8) {
            const high = buffer.readUInt32LE(off + 4);
            if (!(high & 0x80000000)) continue; // not present
            const frame = (high & 0x7fffff) * 2 ** 32 + buffer.readUInt32LE(off);
            if (frame !== 0) sawFrame = true;
            frames.add(frame);
          }
        }
      }
    } catch {
      // the process ended meanwhile
    } finally {
      closeSync(fd);
    }
  }
  return sawFrame ? frames.size * PAGE_SIZE : null;
}

// Proportional set size per process, by kind of mapping: what a process holds,
// for explaining a difference between two programs.
export function memoryByKind(pid) {
  const kinds = new Map();
  let kind = "";
  for (const line of readOr(`/proc/${pid}/smaps`, "").split("\n")) {
    const range = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (range) {
      const name = range[1];
      kind = name === "" ? "[anon]" : name.startsWith("/memfd:") ? "/memfd" : name;
      continue;
    }
    const pss = /^Pss:\s+(\d+) kB/.exec(line);
    if (pss) kinds.set(kind, (kinds.get(kind) ?? 0) + Number(pss[1]) * 1024);
  }
  return kinds;
}
