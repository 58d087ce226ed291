// The service's website data on the real shell: a sign-in that lasts (a persistent HttpOnly
// cookie in WebKit's SQLite storage) through a quit from the tray, SIGTERM and a killed web
// process, while the browser-session cookie ends with the process; the folders' modes; an
// earlier release's folders moved over at start; the settings page's sign-out. Observed from
// outside: the demo service's reports of what each page load carried, the cookie database
// (sqlite3), the folders and the log.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { Desktop, waitFor, webProcesses } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160";
const LOGIN = "orvan_giris";
const SESSION = "orvan_oturum";

const folders = (d) => ({
  data: path.join(d.dataHome, "dev.orvan.desktop", "web"),
  cache: path.join(d.home, ".cache", "dev.orvan.desktop", "web"),
  earlierData: path.join(d.dataHome, "orvan-desktop"),
  earlierCache: path.join(d.home, ".cache", "orvan-desktop"),
});
const cookieFile = (d) => path.join(folders(d).data, "cookies.sqlite");
const mode = (file) => statSync(file).mode & 0o777;

// The cookies WebKit has written to its database, by name.
function storedCookies(d) {
  if (!existsSync(cookieFile(d))) return {};
  const out = execFileSync("sqlite3", [
    "-readonly",
    "-separator",
    "\t",
    cookieFile(d),
    "SELECT name, value FROM moz_cookies",
  ]).toString();
  return Object.fromEntries(
    out
      .split("\n")
      .filter(Boolean)
      .map((line) => line.split("\t")),
  );
}

// The HTTP cache's entries: files under its records.
function cacheRecords(d) {
  const version = path.join(folders(d).cache, "WebKitCache");
  const files = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (full.includes(`${path.sep}Records${path.sep}`)) files.push(full);
    }
  };
  if (existsSync(version)) walk(version);
  return files;
}

// The session page's reports (tools/demo-service: /oturum), oldest first.
const sessionReports = async (d) =>
  (await d.reports()).map((r) => r.report).filter((r) => r.page === "oturum");

// Waits for report number `n` (from 1) of the session page and answers it without its name.
async function report(d, n) {
  const reports = await waitFor(
    async () => {
      const all = await sessionReports(d);
      return all.length >= n ? all : null;
    },
    { what: `session report #${n}` },
  );
  const { page, ...rest } = reports[n - 1];
  return rest;
}

// Signs in through the service's own page: a link leads the main window to /giris, which sets
// the cookies and sends it on to /oturum.
async function signIn(d) {
  const second = d.launch(["orvan://open?path=/giris"]);
  assert.equal((await second.exited).code, 0, second.output);
}

async function start(settings = {}) {
  const d = await Desktop.start({ peer: { watcher: true } });
  d.writeSettings({ server_url: `${SERVICE}/oturum`, fallback_local: false, ...settings });
  return d;
}

test("a sign-in lasts through a quit from the tray, SIGTERM and a killed web process; the browser-session cookie ends with the process", async (t) => {
  const d = await start();
  t.after(() => d.stop());
  let { shell, tray } = await d.launchWithTray();
  assert.deepEqual(await report(d, 1), { login: false, session: false, stored: null });

  await signIn(d);
  assert.deepEqual(await report(d, 2), { login: true, session: true, stored: null });
  // Only the lasting cookie is written; the other lives in the network process alone.
  const cookies = await waitFor(() => (LOGIN in storedCookies(d) ? storedCookies(d) : null), {
    what: "the login cookie in the database",
  });
  assert.deepEqual(Object.keys(cookies), [LOGIN]);
  const { data, cache } = folders(d);
  assert.deepEqual([mode(data), mode(cache), mode(cookieFile(d))], [0o700, 0o700, 0o600]);
  assert.equal(mode(path.dirname(cache)), 0o700, "the cache folder the shell made");

  // A crash of the page's process: the page comes back with both cookies.
  for (const pid of webProcesses(shell)) process.kill(pid, "SIGKILL");
  assert.deepEqual(await report(d, 3), { login: true, session: true, stored: null });

  // Quit from the tray, and a new start: still signed in, the session cookie is gone.
  assert.equal(await d.quitFromTray(shell, tray), 0, shell.output);
  ({ shell, tray } = await d.launchWithTray());
  assert.deepEqual(await report(d, 4), { login: true, session: false, stored: null });

  // SIGTERM, as a session's end sends it: the loop ends as the tray's quit does.
  process.kill(shell.pid, "SIGTERM");
  assert.deepEqual(await shell.exited, { code: 0, signal: null }, shell.output);
  ({ shell } = await d.launchWithTray());
  assert.deepEqual(await report(d, 5), { login: true, session: false, stored: null });

  // The cookie is the user's secret: no line of the log carries it.
  const token = storedCookies(d)[LOGIN];
  assert.ok(token && token.length > 10, "a token was issued");
  const logText = readFileSync(d.logFile, "utf8");
  assert.ok(!logText.includes(token), "the login token is not logged");
});

test("an earlier release's data moves into the new folders once; data already there is never overwritten", async (t) => {
  const d = await start({ server_url: `${SERVICE}/oturum?yaz=eski&onbellek` });
  t.after(() => d.stop());
  const { data, cache, earlierData, earlierCache } = folders(d);
  // The folders an earlier release left, as WebKit's default session made them: one start
  // writes local storage and fills the cache, and its folders are given the old names.
  let { shell, tray } = await d.launchWithTray();
  assert.equal((await report(d, 1)).stored, "eski");
  await waitFor(() => cacheRecords(d).length > 0, { what: "the cache filled" });
  assert.equal(await d.quitFromTray(shell, tray), 0, shell.output);
  renameSync(data, earlierData);
  renameSync(cache, earlierCache);
  rmSync(cookieFile(d).replace(data, earlierData));
  writeFileSync(path.join(earlierData, "eski.txt"), "eski");
  chmodSync(earlierData, 0o755);

  d.writeSettings({ server_url: `${SERVICE}/oturum`, fallback_local: false });
  ({ shell, tray } = await d.launchWithTray());
  assert.deepEqual(await report(d, 2), { login: false, session: false, stored: "eski" });
  assert.equal(readFileSync(path.join(data, "eski.txt"), "utf8"), "eski");
  assert.ok(cacheRecords(d).length > 0, "the cache came along");
  assert.deepEqual([existsSync(earlierData), existsSync(earlierCache)], [false, false]);
  assert.deepEqual([mode(data), mode(cache)], [0o700, 0o700]);
  const moved = d.logEntries().filter((l) => l.startsWith("eski site verileri: "));
  assert.deepEqual(moved, [
    `eski site verileri: ${earlierData} → ${data} taşındı; ${earlierCache} → ${cache} taşındı`,
  ]);
  assert.equal(await d.quitFromTray(shell, tray), 0, shell.output);

  // An earlier release started again meanwhile (a rollback) left its folder once more: the
  // data in the new place stays as it is, and so does the old folder.
  mkdirSync(earlierData);
  writeFileSync(path.join(earlierData, "eski.txt"), "geri dönülen sürüm");
  ({ shell, tray } = await d.launchWithTray());
  assert.deepEqual(await report(d, 3), { login: false, session: false, stored: "eski" });
  assert.equal(readFileSync(path.join(data, "eski.txt"), "utf8"), "eski");
  assert.equal(readFileSync(path.join(earlierData, "eski.txt"), "utf8"), "geri dönülen sürüm");
  assert.equal(
    d
      .logEntries()
      .filter((l) => l.startsWith("eski site verileri: "))
      .at(-1),
    `eski site verileri: ${earlierData} taşınmadı: ${data} dolu`,
  );
});

test("the settings page signs out and deletes the site data after asking, and the main window loads again", async (t) => {
  // Only this first page loads a script the cache keeps.
  const d = await start({ server_url: `${SERVICE}/oturum?yaz=deger&onbellek` });
  t.after(() => d.stop());
  await d.launchWithTray();
  assert.equal((await report(d, 1)).stored, "deger");
  await signIn(d);
  assert.deepEqual(await report(d, 2), { login: true, session: true, stored: "deger" });
  await waitFor(() => LOGIN in storedCookies(d), { what: "the login cookie in the database" });
  await waitFor(() => cacheRecords(d).length > 0, { what: "the cache filled" });

  const link = d.launch(["orvan://settings"]);
  assert.equal((await link.exited).code, 0, link.output);
  const id = await d.waitForWindow("Orvan Ayarları");
  await waitFor(() => d.logEntries().includes("web: ayarlar: hazır"), { what: "the settings" });
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the settings in front" });
  const key = (...keys) => d.x("xdotool", ["key", "--clearmodifiers", "--delay", "80", ...keys]);
  // From the end of the page backwards: Kaydet, then the button; it asks first, with the
  // keyboard on "Vazgeç", which Return would choose.
  await key("shift+Tab", "shift+Tab", "Return");
  await key("Return");
  await waitFor(() => existsSync(d.logFile), { what: "the log" });
  assert.equal(d.logEntries().includes("site verileri silindi"), false, "Vazgeç deleted nothing");
  assert.equal((await sessionReports(d)).length, 2, "and reloaded nothing");
  // Again, and this time "Evet, sil".
  await key("Return", "shift+Tab", "Return");

  assert.deepEqual(await report(d, 3), { login: false, session: false, stored: null });
  assert.ok(d.logEntries().includes("site verileri silindi"));
  assert.deepEqual(storedCookies(d), {});
  assert.deepEqual(cacheRecords(d), []);
  assert.equal(d.logEntries().filter((l) => l === "site verileri silindi").length, 1);
});
