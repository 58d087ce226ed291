// A bundle install of the shell updates itself: releases 0.3.0 and 0.3.1 built with the test
// update server's address, authority and key (tests/e2e/e2e.cmake), a release server on HTTPS,
// the tray's check with its dialogs, and the restart into the new version. First, releases
// that are tampered with or hostile are refused one after another while the shell goes on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { Desktop, REPO, TrayItem, lineFrom, sleep, waitFor, within } from "./harness.mjs";
import { makeZip } from "./tools/zip.mjs";

const KEYS = process.env.ORVAN_E2E_UPDATE ?? path.join(REPO, "build/e2e-update");
const SERVER = path.join(REPO, "tests/update/fixtures/https_server.mjs");
const PORT = 48170; // the address the two test releases were built with
const BASE = `https://127.0.0.1:${PORT}`;
const CHECK = "Güncellemeleri Denetle…";
const VERSION_FILE = "share/orvan-desktop/version"; // the bundle's own, signed version
// The processor the releases were built for, in the kernel's and in Debian's spelling: the
// platform keys and the package's architecture follow it.
const ARCH = process.env.ORVAN_TARGET_ARCH ?? execFileSync("uname", ["-m"]).toString().trim();
const DEB_ARCH =
  process.env.ORVAN_DEB_ARCH ?? execFileSync("dpkg", ["--print-architecture"]).toString().trim();
const BUNDLE_NAME = `orvan-desktop-0.3.1-linux-${ARCH}-bundle.zip`;

// The release server, the install tree and the releases of one test.
class Releases {
  constructor(d) {
    this.d = d;
    this.files = path.join(d.root, "releases");
    this.root = path.join(d.root, "bundle");
    this.requestLog = path.join(d.root, "requests.log");
    mkdirSync(this.files);
    // The installed 0.3.0, as the bundle lays it out.
    mkdirSync(path.join(this.root, "0.3.0/bin"), { recursive: true });
    copyFileSync(path.join(KEYS, "0.3.0/orvan-desktop"), this.program("0.3.0"));
    chmodSync(this.program("0.3.0"), 0o755);
    symlinkSync("0.3.0", path.join(this.root, "current"));
    this.newProgram = readFileSync(path.join(KEYS, "0.3.1/orvan-desktop"));
  }

  program(version) {
    return path.join(this.root, version, "bin/orvan-desktop");
  }

  async serve() {
    this.server = spawn(
      process.execPath,
      [
        SERVER,
        "--cert",
        path.join(KEYS, "server.pem"),
        "--key",
        path.join(KEYS, "server.key"),
      ].concat(["--root", this.files, "--port", String(PORT), "--log", this.requestLog]),
      { stdio: ["ignore", "pipe", "inherit"] },
    );
    await lineFrom(this.server.stdout, /^\d+/, "the release server");
  }

  stop() {
    this.server?.kill("SIGKILL");
  }

  requests() {
    return existsSync(this.requestLog)
      ? readFileSync(this.requestLog, "utf8").split("\n").filter(Boolean)
      : [];
  }

  // The signature text of a manifest: the minisign signature file in Base64.
  sign(name, { key = path.join(KEYS, "update.key") } = {}) {
    const file = path.join(this.files, name);
    execFileSync("minisign", ["-S", "-s", key, "-m", file, "-x", `${file}.minisig`]);
    return readFileSync(`${file}.minisig`).toString("base64");
  }

  write(name, bytes) {
    writeFileSync(path.join(this.files, name), bytes);
  }

  manifest(version, url, signature) {
    this.write(
      "latest.json",
      JSON.stringify({
        version,
        notes: "Test sürümü",
        pub_date: "2026-12-15T00:00:00Z",
        platforms: { [`linux-${ARCH}-bundle`]: { url, signature } },
      }),
    );
  }

  bundle(
    entries = [
      { name: "bin/orvan-desktop", data: this.newProgram, mode: 0o100755 },
      { name: VERSION_FILE, data: "0.3.1\n" },
    ],
  ) {
    return makeZip(entries);
  }

  // The start-at-login entry's file and its Exec value.
  get autostartFile() {
    return path.join(this.d.configHome, "autostart/dev.orvan.desktop.desktop");
  }
  autostartExec() {
    return readFileSync(this.autostartFile, "utf8").match(/^Exec=(.*)$/m)?.[1];
  }

  // What the install tree holds: the version folders and where "current" points (the lock file
  // installations take turns on stays, as lock files do).
  tree() {
    return {
      entries: readdirSync(this.root)
        .filter((name) => name !== ".install.lock")
        .sort(),
      current: readlinkSync(path.join(this.root, "current")),
    };
  }
}

const checkLines = (d) => d.logEntries().filter((l) => l.startsWith("güncelleme denetimi: "));

// Runs the tray's check; resolves with its log line.
async function trayCheck(d, tray) {
  const before = checkLines(d).length;
  await tray.click(CHECK);
  return waitFor(() => checkLines(d)[before] ?? null, { what: "the check's log line" });
}

// Answers the dialog of this title with a key; waits until it is gone. The dialogs after a
// download may take a while: the endless body is read up to its cap, in a sanitizer build too.
async function answer(d, title, key) {
  const id = await d.waitForWindow(title, { timeout: 90000 });
  await d.x("xdotool", ["windowactivate", "--sync", String(id), "key", key]);
  await waitFor(async () => (await d.windows(title, { visible: true })).length === 0, {
    what: `the dialog "${title}" closed`,
  });
}

// Processes whose executable is `program`.
function processesOf(program) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === program) found.push(Number(pid));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// Leads the main window to the service's page `where` through a link, as a second start of
// `program` does, once the running version's start page has handed the window to the service
// (it would otherwise lead it to its own address after the link); the session page's report
// number `n` (from 1).
async function visit(d, program, where, n) {
  await waitFor(
    () => {
      const entries = d.logEntries();
      const started = entries.findLastIndex((l) => l.startsWith("başlatıldı "));
      return entries.slice(started).some((l) => l.startsWith("web: köprü hazır"));
    },
    { what: "the service page" },
  );
  const second = d.launch([`orvan://open?path=${where}`], { program });
  assert.equal((await second.exited).code, 0, second.output);
  const reports = await waitFor(
    async () => {
      const all = (await d.reports()).filter((r) => r.report.page === "oturum");
      return all.length >= n ? all : null;
    },
    { what: `session report #${n}` },
  );
  return reports[n - 1].report;
}

async function start(d, releases) {
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  const shell = d.launch([], { program: path.join(releases.root, "current/bin/orvan-desktop") });
  await d.waitForWindow("Orvan");
  return shell;
}

test("refused releases change nothing and the shell goes on; a slow download does not hold up quitting", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  const releases = new Releases(d);
  t.after(() => releases.stop());
  await releases.serve();
  const shell = await start(d, releases);
  const tray = await d.trayItem();
  const untouched = releases.tree();

  // Checks that fail, and a release that is not newer.
  const checks = [
    { what: "no manifest", prepare: () => {}, line: "HATA Could not fetch a valid release JSON" },
    {
      what: "a version that is not text",
      prepare: () => releases.write("latest.json", '{"version": 3, "url": "x", "signature": "y"}'),
      line: "HATA ",
    },
    {
      what: "a huge version number",
      prepare: () => releases.manifest(`0.${"9".repeat(400)}.0`, `${BASE}/files/a.zip`, "c2ln"),
      line: "HATA ",
    },
    {
      what: "a downgrade",
      prepare: () => releases.manifest("0.2.9", `${BASE}/files/a.zip`, "c2ln"),
      line: "güncel",
    },
  ];
  for (const c of checks) {
    c.prepare();
    const line = await trayCheck(d, tray);
    assert.ok(line.startsWith(`güncelleme denetimi: ${c.line}`), `${c.what}: ${line}`);
    await answer(d, "Güncelleme", "Return");
  }

  // Offers of 0.3.1 whose download is refused after the user said yes. A small stand-in for
  // the release: these are refused before anything would run it.
  const genuine = releases.bundle([
    { name: "bin/orvan-desktop", data: "#!/bin/sh\n", mode: 0o100755 },
  ]);
  const other = path.join(d.root, "other-key");
  mkdirSync(other);
  execFileSync("minisign", ["-G", "-W", "-p", `${other}/k.pub`, "-s", `${other}/k.key`]);
  const downloads = [
    {
      what: "a flipped byte in the file",
      prepare: () => {
        releases.write("tampered.zip", genuine);
        const signature = releases.sign("tampered.zip");
        const flipped = Buffer.from(genuine);
        flipped[flipped.length >> 1] ^= 1;
        releases.write("tampered.zip", flipped);
        return ["tampered.zip", signature];
      },
    },
    {
      what: "another key",
      prepare: () => {
        releases.write("other.zip", genuine);
        return ["other.zip", releases.sign("other.zip", { key: `${other}/k.key` })];
      },
    },
    {
      what: "a changed trusted comment",
      prepare: () => {
        releases.write("comment.zip", genuine);
        const signature = Buffer.from(releases.sign("comment.zip"), "base64").toString();
        // The untrusted comment above it is not signed; this one is.
        const changed = signature.replace(/^trusted comment: .*$/m, "trusted comment: 0.9.9");
        return ["comment.zip", Buffer.from(changed).toString("base64")];
      },
    },
    {
      what: "a signed Debian package where a bundle belongs",
      prepare: () => {
        releases.write("wrong.deb", "!<arch>\ndebian-binary   0           0     0     100644  4");
        return ["wrong.deb", releases.sign("wrong.deb")];
      },
    },
    {
      what: 'a signed bundle with a "../" entry',
      prepare: () => {
        releases.write(
          "escape.zip",
          releases.bundle([
            { name: "bin/orvan-desktop", data: "#!/bin/sh\n", mode: 0o100755 },
            { name: "../escaped", data: "out of the tree" },
          ]),
        );
        return ["escape.zip", releases.sign("escape.zip")];
      },
    },
    {
      what: "an old signed bundle announced as the new version",
      prepare: () => {
        releases.write(
          "old.zip",
          releases.bundle([
            { name: "bin/orvan-desktop", data: "#!/bin/sh\n", mode: 0o100755 },
            { name: VERSION_FILE, data: "0.3.0\n" },
          ]),
        );
        return ["old.zip", releases.sign("old.zip")];
      },
    },
    {
      what: "a signed bundle without its version",
      prepare: () => {
        releases.write(
          "unversioned.zip",
          releases.bundle([{ name: "bin/orvan-desktop", data: "#!/bin/sh\n", mode: 0o100755 }]),
        );
        return ["unversioned.zip", releases.sign("unversioned.zip")];
      },
    },
    {
      what: "a signed bundle without the program",
      prepare: () => {
        releases.write("empty.zip", releases.bundle([{ name: "README", data: "nothing" }]));
        return ["empty.zip", releases.sign("empty.zip")];
      },
    },
    {
      what: "a body shorter than announced",
      prepare: () => ["../short", releases.sign("empty.zip")],
    },
    { what: "a body without end", prepare: () => ["../endless", releases.sign("empty.zip")] },
    { what: "a server error", prepare: () => ["../status/500", releases.sign("empty.zip")] },
  ];
  for (const c of downloads) {
    const [file, signature] = c.prepare();
    t.diagnostic(c.what);
    const url = new URL(`/files/${file}`, BASE).href;
    releases.manifest("v0.3.1", url, signature);
    assert.equal(await trayCheck(d, tray), "güncelleme denetimi: yeni sürüm 0.3.1", c.what);
    await answer(d, "Yeni sürüm", "Return");
    await answer(d, "Güncelleme", "Return"); // the warning: "Güncelleme denetlenemedi: …"
    assert.ok(releases.requests().includes(`GET ${new URL(url).pathname}`), c.what);
    assert.deepEqual(releases.tree(), untouched, c.what);
    assert.equal(existsSync(path.join(d.root, "escaped")), false, c.what);
    assert.equal(shell.exitCode, null, `${c.what}: the shell goes on`);
  }

  // "Sonra" installs nothing.
  releases.manifest("0.3.1", `${BASE}/files/other.zip`, "c2ln");
  assert.equal(await trayCheck(d, tray), "güncelleme denetimi: yeni sürüm 0.3.1");
  const before = releases.requests().length;
  await answer(d, "Yeni sürüm", "Escape");
  await sleep(500);
  assert.equal(releases.requests().length, before, "nothing downloaded");

  // A download of a byte a second: the shell answers a second start meanwhile, and quits at once.
  releases.manifest("0.3.1", `${BASE}/slow`, "c2ln");
  await trayCheck(d, tray);
  await answer(d, "Yeni sürüm", "Return");
  await waitFor(() => releases.requests().includes("GET /slow"), { what: "the slow download" });
  const second = d.launch(["orvan://settings"], { program: releases.program("0.3.0") });
  assert.equal((await second.exited).code, 0);
  await d.waitForWindow("Orvan Ayarları");
  const quitting = Date.now();
  await tray.click("Çıkış");
  assert.deepEqual(await shell.exited, { code: 0, signal: null });
  assert.ok(Date.now() - quitting < 10000, `quit took ${Date.now() - quitting} ms`);
  assert.deepEqual(releases.tree(), untouched);
});

test("a bundle install updates itself from 0.3.0 to 0.3.1 and runs the new version", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  const releases = new Releases(d);
  t.after(() => releases.stop());
  // The new version is started by the old one, in a session of its own.
  t.after(() => {
    for (const pid of processesOf(releases.program("0.3.1"))) {
      try {
        process.kill(-pid, "SIGKILL");
      } catch {
        // gone
      }
    }
  });
  await releases.serve();
  // Start at login on, as an earlier version wrote it: naming its own version folder.
  mkdirSync(path.dirname(releases.autostartFile), { recursive: true });
  writeFileSync(
    releases.autostartFile,
    `[Desktop Entry]\nType=Application\nName=Orvan Desktop\nExec=${releases.program("0.3.0")}\n`,
  );
  const stable = path.join(releases.root, "current/bin/orvan-desktop");
  const shell = await start(d, releases);
  const tray = await d.trayItem();
  assert.equal(releases.autostartExec(), stable, "rewritten at start to the stable path");
  // Signed in to the service (tools/demo-service: /giris, /oturum) before the update.
  const signedIn = await visit(d, stable, "/giris", 1);
  assert.deepEqual([signedIn.login, signedIn.session], [true, true]);
  const settings = readFileSync(d.settingsFile, "utf8");

  releases.write(BUNDLE_NAME, releases.bundle());
  releases.manifest("v0.3.1", `${BASE}/files/${BUNDLE_NAME}`, releases.sign(BUNDLE_NAME));
  assert.equal(await trayCheck(d, tray), "güncelleme denetimi: yeni sürüm 0.3.1");
  const registrations = d.peerRecords("register").length;
  await answer(d, "Yeni sürüm", "Return");

  assert.deepEqual(await shell.exited, { code: 0, signal: null }, "the old version ends");
  await waitFor(() => d.logEntries().includes("başlatıldı v0.3.1 sunucu=http://127.0.0.1:48160/"), {
    what: "the new version's start",
  });
  const [pid] = await waitFor(
    () => {
      const found = processesOf(releases.program("0.3.1"));
      return found.length ? found : null;
    },
    { what: "the new version's process" },
  );
  // Started by the old version in a session of its own: it leads that session.
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const session = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[3]);
  assert.equal(session, pid, "the new version leads its own session");
  assert.deepEqual(releases.tree(), { entries: ["0.3.0", "0.3.1", "current"], current: "0.3.1" });
  assert.equal(readFileSync(d.settingsFile, "utf8"), settings, "the settings are the user's");
  await d.waitForWindow("Orvan");
  // Login starts the current version, whichever that is after this update.
  assert.equal(releases.autostartExec(), stable);
  // The new version's page is still signed in; the browser session's cookie ended.
  const after = await visit(d, stable, "/oturum", 2);
  assert.deepEqual([after.login, after.session], [true, false]);

  // The running version is 0.3.1: the same release is now up to date.
  const registration = await waitFor(() => d.peerRecords("register")[registrations] ?? null, {
    what: "the new version's tray",
  });
  const newTray = new TrayItem(d, registration.service);
  assert.equal(await trayCheck(d, newTray), "güncelleme denetimi: güncel");
  await answer(d, "Güncelleme", "Return");
});

test("a Debian package's update installs the verified package even when the user's files are swapped", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  const releases = new Releases(d);
  t.after(() => releases.stop());
  // The package build's 0.3.0, where a package would put it.
  const program = path.join(d.root, "usr/bin/orvan-desktop");
  mkdirSync(path.dirname(program), { recursive: true });
  copyFileSync(path.join(KEYS, "deb/orvan-desktop"), program);
  chmodSync(program, 0o755);
  t.after(() => {
    for (const pid of processesOf(program)) {
      try {
        process.kill(-pid, "SIGKILL");
      } catch {
        // gone
      }
    }
  });

  // Signed 0.3.1, and an unsigned package the user's other process puts in its place.
  const debian = (version, name) => {
    const tree = path.join(d.root, `tree-${name}`);
    mkdirSync(path.join(tree, "DEBIAN"), { recursive: true });
    writeFileSync(
      path.join(tree, "DEBIAN/control"),
      `Package: orvan-desktop\nVersion: ${version}\nArchitecture: ${DEB_ARCH}\n` +
        `Maintainer: T <t@orvan.example>\nDescription: ${name}\n`,
    );
    const file = path.join(releases.files, `${name}.deb`);
    execFileSync("dpkg-deb", ["--root-owner-group", "--build", tree, file], { stdio: "ignore" });
    return file;
  };
  const genuine = debian("0.3.1", "genuine");
  const swapped = debian("9.9.9", "swapped");
  // pkexec's stand-in: first swaps every package file it can reach (its arguments, the shell's
  // temporary folders), then runs its command as this user, with apt-get's stand-in for apt-get.
  const standIns = path.join(KEYS, "stand-ins");
  const installed = path.join(d.root, "installed.deb");
  mkdirSync(standIns, { recursive: true });
  writeFileSync(
    path.join(standIns, "pkexec"),
    `#!/bin/sh\nfor f in "$@" "\${TMPDIR:-/tmp}"/orvan-update-*/*.deb; do\n` +
      `  case "$f" in *.deb) [ -f "$f" ] && cp "${swapped}" "$f" ;; esac\ndone\n` +
      `exec "$@"\n`,
  );
  writeFileSync(
    path.join(standIns, "apt-get"),
    `#!/bin/sh\nfor last; do :; done\ncp "$last" "${installed}"\n`,
  );
  chmodSync(path.join(standIns, "pkexec"), 0o755);
  chmodSync(path.join(standIns, "apt-get"), 0o755);

  await releases.serve();
  writeFileSync(
    path.join(releases.files, "latest.json"),
    JSON.stringify({
      version: "0.3.1",
      platforms: {
        [`linux-${ARCH}-deb`]: {
          url: `${BASE}/files/genuine.deb`,
          signature: releases.sign("genuine.deb"),
        },
      },
    }),
  );
  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  const shell = d.launch([], { program });
  await d.waitForWindow("Orvan");
  const tray = await d.trayItem();
  assert.equal(await trayCheck(d, tray), "güncelleme denetimi: yeni sürüm 0.3.1");
  await answer(d, "Yeni sürüm", "Return");
  assert.deepEqual(
    await within(60000, shell.exited, "the shell's end after the installation"),
    { code: 0, signal: null },
    d.logEntries().slice(-5).join("\n"),
  );
  assert.ok(existsSync(installed), "the installation ran");
  assert.ok(readFileSync(installed).equals(readFileSync(genuine)), "the verified package");
});
