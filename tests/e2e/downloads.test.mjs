// Downloads in the real main window: files the demo service offers land in the user's XDG
// downloads folder under safe names, complete and with the right bytes; their notification
// follows them and a click shows the file in the file manager; a cancel leaves nothing. Only
// the service's pages and frames of their own origin save, a run of files saved without the
// user's action asks first, and a download never fills the disk.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { demoFileBytes } from "../../tools/demo-service/app.mjs";
import { Desktop, waitFor } from "./harness.mjs";

const DEMO = "http://127.0.0.1:48160";
const logged = (d, line) => d.logEntries().filter((l) => l === line).length;
const OTHER_UID = 65534;
const asRoot = (why) => ({ skip: process.getuid() !== 0 && `${why} needs root` });
const asOtherUser = asRoot("acting as another user");
const PROMPT = "Orvan indirme isteği";

// A downloads folder of the user's own naming.
function downloadsFolder(d) {
  const folder = path.join(d.home, "İndirilenler");
  mkdirSync(folder);
  writeFileSync(
    path.join(d.configHome, "user-dirs.dirs"),
    'XDG_DOWNLOAD_DIR="$HOME/İndirilenler"\n',
  );
  return folder;
}

// The shell on the service page.
async function start({ notifications = true } = {}) {
  const d = await Desktop.start({ peer: { notifications, fileManager: true } });
  const folder = downloadsFolder(d);
  d.writeSettings({ server_url: `${DEMO}/`, auto_update: false });
  d.launch();
  await waitFor(() => logged(d, "web: köprü hazır / composer=main") === 1, {
    what: "the bridge on the service page",
  });
  return { d, folder };
}

// A click into the main window's page: the user's action.
async function clickPage(d) {
  const id = await d.waitForWindow("Orvan");
  await d.x("xdotool", ["mousemove", "--window", String(id), "600", "20", "click", "1"]);
}

// Leads the running shell's main window to `pagePath` of the service with a second start.
async function visit(d, pagePath) {
  const second = d.launch([`orvan://open?path=${encodeURIComponent(pagePath)}`]);
  assert.equal((await second.exited).code, 0, second.output);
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
    // Separators, fillers and tag characters reach the shell, which drops them: shown whole,
    // the name would read "fatura.pdf".
    ["fatura.pdf\u2028\u2029.desktop", "fatura.pdf.desktop"],
    ["belge\u3164\u{E0041}\u{E0042}.sh", "belge.sh"],
  ];
  for (const [i, [suggested, name]] of names.entries()) {
    // Each one the user's: more than a few in a row unasked would ask first.
    await clickPage(d);
    await follow(d, `x${i}`, { size: 64, as: suggested });
    await waitFor(() => logged(d, `indirme: tamamlandı ${name} (64 bayt)`) === 1, {
      what: `the download of ${JSON.stringify(suggested)}`,
    });
  }
  assert.deepEqual(readdirSync(folder).sort(), [
    "a_b_c.exe",
    "bashrc",
    "belge.sh",
    "fatura.pdf.desktop",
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

test("a frame of another origin saves nothing; one of the page's own origin does", async (t) => {
  const { d, folder } = await start();
  t.after(() => d.stop());
  // localhost is another origin than the page's 127.0.0.1 (the same server): its frame leads
  // itself to an attachment with no user's action.
  await visit(d, "/__demo/frame-go/localhost/frame-nav.desktop");
  await waitFor(() => logged(d, "indirme: reddedildi (başka kökenden çerçeve)") === 1, {
    what: "the frame's download refused",
  });
  await visit(d, "/__demo/frame-go/127.0.0.1/kendi.txt");
  await waitFor(() => logged(d, "indirme: tamamlandı kendi.txt (4096 bayt)") === 1, {
    what: "the same-origin frame's download",
  });
  assert.deepEqual(readdirSync(folder), ["kendi.txt"]);
  assert.equal(logged(d, "indirme: başladı frame-nav.desktop"), 0);
  assert.equal(
    notices(d).some((n) => n.body.includes("frame-nav")),
    false,
    "no notice for the refused one",
  );
});

test("a loopback server of another user saves nothing", asOtherUser, async (t) => {
  const d = await Desktop.start({ demoPorts: [], peer: { notifications: true } });
  t.after(() => d.stop());
  await d.startDemo([48160], [], { uid: OTHER_UID });
  const folder = downloadsFolder(d);
  d.writeSettings({ server_url: `${DEMO}/`, auto_update: false });
  d.launch();
  // The start page does not go there; a link leads the window there all the same.
  await waitFor(
    () => logged(d, `yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160 (uid ${OTHER_UID})`),
    { what: "the start page's refusal" },
  );
  await visit(d, "/__demo/download-go/yabanci.txt");
  await waitFor(() => logged(d, "indirme: reddedildi (main)") === 1, {
    what: "the stranger's download refused",
  });
  assert.deepEqual(readdirSync(folder), []);
  assert.equal(notices(d).length, 0);
});

// The prompt's window, once it is in front; answered with a key.
async function answerPrompt(d, keys) {
  const id = await d.waitForWindow(PROMPT);
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitFor(async () => (await d.activeWindow()) === id, { what: "the prompt in front" });
  await d.x("xdotool", ["key", "--clearmodifiers", "--delay", "80", ...keys]);
  await waitFor(async () => (await d.windows(PROMPT, { visible: true })).length === 0, {
    what: "the prompt to close",
  });
}

// A page saving file after file unasked is asked about once. Refused (Escape), the one waiting
// and the rest of the page's run are refused without asking again; allowed ("İzin ver", Alt+V),
// they are all saved.
const runs = [
  { answer: "Escape", prefix: "seri", count: 8, saved: 3, refused: 5 },
  { answer: "alt+v", prefix: "izin", count: 5, saved: 5, refused: 0 },
];
for (const run of runs) {
  test(`a run of ${run.count} unasked downloads answered with ${run.answer} saves ${run.saved}`, async (t) => {
    const { d, folder } = await start();
    t.after(() => d.stop());
    await visit(d, `/__demo/download-many/${run.count}/${run.prefix}`);
    await waitFor(() => logged(d, "indirme: soruluyor (art arda)") === 1, {
      what: "the question",
    });
    // A prompt may take no input for a moment after it appears.
    await new Promise((r) => setTimeout(r, 1500));
    await answerPrompt(d, [run.answer]);
    const done = () =>
      d.logEntries().filter((l) => l.startsWith(`indirme: tamamlandı ${run.prefix}-`)).length;
    const refused = () => logged(d, "indirme: reddedildi (art arda)");
    await waitFor(() => done() === run.saved && refused() === run.refused, {
      what: "the run's end",
      timeout: 15000,
    });
    const names = Array.from({ length: run.saved }, (_, i) => `${run.prefix}-${i + 1}.txt`);
    assert.deepEqual(readdirSync(folder).sort(), names.sort());
    assert.equal(logged(d, "indirme: soruluyor (art arda)"), 1, "asked once");
    assert.equal((await d.windows(PROMPT)).length, 0);
  });
}

test(
  "a download that would leave the disk under its floor is refused or stopped and leaves nothing",
  asRoot("a file system of its own"),
  async (t) => {
    const { d, folder } = await start();
    t.after(() => d.stop());
    // A 64 MiB file system of its own for the folder: a floor of 3.2 MiB; 12 MiB left free.
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=64m", "tmpfs", folder]);
    t.after(() => execFileSync("umount", ["-l", folder]));
    const filler = path.join(folder, "dolu.bin");
    writeFileSync(filler, Buffer.alloc(52 << 20));

    // Announced as 10 MiB: it would leave 2 MiB.
    await follow(d, "iri.bin", { size: 10 << 20 });
    await waitFor(() => logged(d, "indirme: HATA diskte yer yok: iri.bin") === 1, {
      what: "the large one refused",
    });
    assert.ok(
      notices(d).some(
        (n) =>
          n.summary === "İndirme başarısız" && n.body === "Diskte yeterli boş yer yok: iri.bin",
      ),
      JSON.stringify(notices(d)),
    );

    // 6 MiB fit at the start; another writer takes 5 MiB meanwhile and the rest no longer does.
    await clickPage(d);
    await follow(d, "yavaş.bin", { size: 6 << 20, chunk: 64 << 10, every: 50 });
    await waitFor(() => logged(d, "indirme: başladı yavaş.bin") === 1, { what: "the start" });
    writeFileSync(path.join(folder, "baskası.bin"), Buffer.alloc(5 << 20));
    await waitFor(() => logged(d, "indirme: HATA diskte yer yok: yavaş.bin") === 1, {
      what: "the running one stopped",
    });
    await waitFor(
      () =>
        notices(d).some(
          (n) =>
            n.summary === "İndirme durduruldu" &&
            n.body === "Diskte yeterli boş yer yok: yavaş.bin",
        ),
      { what: "its notice" },
    );
    await waitFor(() => readdirSync(folder).sort().join() === "baskası.bin,dolu.bin", {
      what: "nothing of either left",
    });
  },
);

test("an entry that appears at the name while the file comes is kept, even a dangling link", async (t) => {
  const { d, folder } = await start();
  t.after(() => d.stop());
  await follow(d, "bağ.bin", { size: 2 << 20, chunk: 64 << 10, every: 50 });
  await waitFor(() => logged(d, "indirme: başladı bağ.bin") === 1, { what: "the start" });
  const target = path.join(d.home, "yok", "hedef");
  symlinkSync(target, path.join(folder, "bağ.bin"));
  await waitFor(() => logged(d, "indirme: tamamlandı bağ (1).bin (2097152 bayt)") === 1, {
    what: "the download under the next name",
  });
  assert.equal(readlinkSync(path.join(folder, "bağ.bin")), target);
  assert.equal(existsSync(target), false, "nothing written through the link");
  assert.deepEqual(readFileSync(path.join(folder, "bağ (1).bin")), demoFileBytes(2 << 20));
  assert.deepEqual(readdirSync(folder).sort(), ["bağ (1).bin", "bağ.bin"]);
});
