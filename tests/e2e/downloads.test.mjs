// Downloads in the real main window: files the demo service offers land in the user's XDG
// downloads folder under safe names, complete and with the right bytes; their notification
// follows them and a click shows the file in the file manager; a cancel leaves nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { demoFileBytes } from "../../tools/demo-service/app.mjs";
import { Desktop, waitFor } from "./harness.mjs";

const DEMO = "http://127.0.0.1:48160";
const logged = (d, line) => d.logEntries().filter((l) => l === line).length;

// The shell on the service page, with a downloads folder of the user's own naming.
async function start({ notifications = true } = {}) {
  const d = await Desktop.start({ peer: { notifications, fileManager: true } });
  const folder = path.join(d.home, "İndirilenler");
  mkdirSync(folder);
  writeFileSync(
    path.join(d.configHome, "user-dirs.dirs"),
    'XDG_DOWNLOAD_DIR="$HOME/İndirilenler"\n',
  );
  d.writeSettings({ server_url: `${DEMO}/`, auto_update: false });
  d.launch();
  await waitFor(() => logged(d, "web: köprü hazır / composer=main") === 1, {
    what: "the bridge on the service page",
  });
  return { d, folder };
}

// A download link of the service, followed in the main window: the file `key`, sent as `how`
// says.
async function follow(d, key, how = {}) {
  const res = await fetch(`${DEMO}/__demo/files`, {
    method: "POST",
    body: JSON.stringify({ [key]: how }),
  });
  assert.equal(res.status, 200);
  const target = `/dosya/${encodeURIComponent(key)}`;
  const link = d.launch([`orvan://open?path=${encodeURIComponent(target)}`]);
  assert.equal((await link.exited).code, 0, link.output);
}

const notices = (d) => d.peerRecords("notify").filter((n) => n.app_name === "Orvan Desktop");

test("a file lands complete under a safe name of its own, and its notice shows it in the file manager", async (t) => {
  const { d, folder } = await start();
  t.after(() => d.stop());
  writeFileSync(path.join(folder, "rapor.txt"), "eski");

  await follow(d, "rapor.txt", { size: 5000 });
  await waitFor(() => logged(d, "indirme: tamamlandı rapor (1).txt (5000 bayt)") === 1, {
    what: "the download's end",
  });
  assert.deepEqual(readFileSync(path.join(folder, "rapor (1).txt")), demoFileBytes(5000));
  assert.equal(readFileSync(path.join(folder, "rapor.txt"), "utf8"), "eski", "overwritten");

  // What a page or server suggests never leaves the folder, hides or carries control codes.
  const names = [
    ["../../.config/autostart/x.desktop", "x.desktop"],
    [".bashrc", "bashrc"],
    // The engine makes backslashes and a right-to-left override "_" before the shell sees the
    // name; the shell's own rules (unit tests) would drop them.
    ["a\\b\\c.exe", "a_b_c.exe"],
    ["ters\u202Etxt.exe", "ters_txt.exe"],
  ];
  for (const [i, [suggested, name]] of names.entries()) {
    await follow(d, `x${i}`, { size: 64, as: suggested });
    await waitFor(() => logged(d, `indirme: tamamlandı ${name} (64 bayt)`) === 1, {
      what: `the download of ${JSON.stringify(suggested)}`,
    });
  }
  assert.deepEqual(readdirSync(folder).sort(), [
    "a_b_c.exe",
    "bashrc",
    "rapor (1).txt",
    "rapor.txt",
    "ters_txt.exe",
    "x.desktop",
  ]);
  assert.equal(existsSync(path.join(d.configHome, "autostart", "x.desktop")), false);

  // Its notice was updated in place into the finished one, which shows the file when clicked.
  const [first] = notices(d).filter((n) => n.body === "rapor (1).txt");
  assert.equal(first.summary, "İndiriliyor");
  const done = notices(d).find(
    (n) => n.summary === "İndirme tamamlandı" && n.body === "rapor (1).txt",
  );
  assert.ok(done, JSON.stringify(notices(d)));
  assert.equal(done.replaces, first.id);
  assert.deepEqual(done.actions, ["default", "Aç"]);
  await d.invokeNoticeAction(done.id, "default");
  const [shown] = await waitFor(
    () => {
      const found = d.peerRecords("show-items");
      return found.length ? found : null;
    },
    { what: "the file manager asked" },
  );
  assert.deepEqual(shown.uris, ["file://" + encodeURI(path.join(folder, "rapor (1).txt"))]);
});

test("a large slow download shows its progress and, cancelled from its notice, leaves nothing", async (t) => {
  const { d, folder } = await start();
  t.after(() => d.stop());
  // 8 MiB in 64 KiB pieces every 50 ms: several seconds.
  await follow(d, "büyük.bin", { size: 8 << 20, chunk: 64 << 10, every: 50 });
  await waitFor(() => logged(d, "indirme: başladı büyük.bin") === 1, { what: "the start" });
  assert.ok(existsSync(path.join(folder, "büyük.bin.part")), "the partial file");

  const progress = await waitFor(
    () => notices(d).find((n) => n.summary === "İndiriliyor" && n.value > 0) ?? null,
    { what: "a progress notice" },
  );
  assert.match(progress.body, /^büyük\.bin — %\d+ · [\d,]+ (KB|MB) \/ 8,0 MB$/);
  assert.deepEqual(progress.actions, ["cancel", "İptal"]);
  await d.invokeNoticeAction(progress.id, "cancel");

  await waitFor(() => logged(d, "indirme: iptal büyük.bin") === 1, { what: "the cancel" });
  assert.deepEqual(readdirSync(folder), []);
  await waitFor(() => d.peerRecords("close").some((c) => c.id === progress.id), {
    what: "its notice taken away",
  });
});

// Each download's notice, and each of its updates, would wait for a server that holds the name
// and never answers; the links that follow are handed over at once all the same.
test("a notification server that never answers holds up neither the downloads nor the next link", async (t) => {
  const { d, folder } = await start({ notifications: "silent" });
  t.after(() => d.stop());
  const keys = ["bir.txt", "iki.txt", "üç.txt"];
  for (const key of keys) {
    const started = Date.now();
    await follow(d, key, { size: 200000 });
    const took = Date.now() - started;
    assert.ok(took < 1500, `the link to ${key} took ${took} ms`);
    // Before the next link, which would otherwise overtake this one's navigation.
    await waitFor(() => logged(d, `indirme: başladı ${key}`) === 1, { what: `${key} started` });
  }
  await waitFor(
    () => keys.every((key) => logged(d, `indirme: tamamlandı ${key} (200000 bayt)`) === 1),
    { what: "every download's end" },
  );
  for (const key of keys) {
    assert.deepEqual(readFileSync(path.join(folder, key)), demoFileBytes(200000), key);
  }
  assert.equal(d.peerRecords("capabilities").length, 1, "asked once for the server");
  assert.equal(d.peerRecords("notify-unanswered").length, 0);
});
