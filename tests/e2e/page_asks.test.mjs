// What a page may ask of the main window on its own, on the real shell: the print dialog (never
// from a frame of another origin, once for a page that asks in a loop, and not again right after
// the user closed it, while the user's Ctrl+P always opens it) and the full screen (named over
// the page with how to leave it, and entered again right after leaving only after a click).
// Driven through XTest, observed from outside: X windows, screenshots, the pages' reports, the log.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { Desktop, waitFor, sleep } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160";
const OTHER = "http://127.0.0.1:48170";
// The notice's own background, a colour the demo pages never draw.
const NOTICE_COLOUR = "#2b2d31";

const reports = async (d) => (await d.reports()).map(({ report }) => report);
const key = (d, ...keys) => d.x("xdotool", ["key", ...keys]);
const printDialogs = (d) => d.windows("Print", { visible: true });

// The calls the print loop of the top page (or of its frame) has made so far.
async function printCalls(d, top) {
  const seen = (await reports(d)).filter((r) => r.phase === "print-calls" && r.top === top);
  return seen.length ? seen[seen.length - 1].calls : 0;
}

// Watches for a print dialog until the loop has made `calls` more calls; fails on any dialog.
async function noDialogWhileLooping(d, top, calls, what) {
  const from = await printCalls(d, top);
  await waitFor(
    async () => {
      assert.deepEqual(await printDialogs(d), [], `${what}: a print dialog opened`);
      return (await printCalls(d, top)) >= from + calls;
    },
    { what: `${what}: ${calls} more print() calls`, interval: 150, timeout: 30000 },
  );
}

async function closeDialog(d, dialog) {
  await d.x("xdotool", ["windowactivate", "--sync", String(dialog)]);
  await key(d, "Escape");
  await waitFor(async () => (await printDialogs(d)).length === 0, {
    what: "the print dialog to close",
  });
}

test("a frame of another origin never opens the print dialog, however it calls print()", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48170] });
  t.after(() => d.stop());
  const ways = "print,inner,command,innerCommand,otherRealm,tricked";
  const loop = encodeURIComponent(`${OTHER}/__demo/print-loop?how=${ways}`);
  d.writeSettings({ server_url: `${SERVICE}/__demo/frame?src=${loop}` });
  d.launch();
  await d.waitForWindow("Orvan");
  // Every way the demo page knows, 20 rounds of each.
  await noDialogWhileLooping(d, false, 20, "the frame's loop");
  const frame = (await reports(d)).find((r) => r.phase === "print-calls" && r.top === false);
  assert.ok(frame.page.startsWith(`${OTHER}/`), frame.page);
  assert.equal(frame.selectAll, true, "the frame's other commands still work");
});

test("a page's print() loop opens the dialog once, then not again right after it closed; Ctrl+P does", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160] });
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/print-loop` });
  d.launch();
  const main = await d.waitForWindow("Orvan");
  const dialog = await d.waitForWindow("Print", { timeout: 20000 });
  await sleep(1000);
  assert.deepEqual(await printDialogs(d), [dialog], "one dialog, however often the page asks");
  await closeDialog(d, dialog);
  // The loop goes on for about six seconds inside the quiet time.
  await noDialogWhileLooping(d, true, 20, "the page's loop after the close");
  assert.ok(
    d.logEntries().includes("yazdırma isteği yok sayıldı: pencere açık ya da az önce kapatıldı"),
    d.logEntries().join("\n"),
  );

  await d.x("xdotool", ["windowactivate", "--sync", String(main)]);
  await key(d, "ctrl+p");
  const own = await d.waitForWindow("Print", { timeout: 20000 });
  await closeDialog(d, own);
});

const isFullscreen = async (d, id) => (await d.netState(id)).includes("_NET_WM_STATE_FULLSCREEN");

async function noticePixels(d, id, name) {
  return d.pixelsOfColour(await d.screenshot(path.join(d.root, `${name}.png`), id), NOTICE_COLOUR);
}

test("a page's full screen names its origin and how to leave; right after leaving only a click lets it back", async (t) => {
  const d = await Desktop.start({ peer: { watcher: true } });
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/__demo/browse` });
  const { shell, id, tray } = await d.launchWithTray();
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  await waitFor(async () => (await reports(d)).some((r) => r.phase === "loaded"), {
    what: "the page",
  });
  assert.equal(await noticePixels(d, id, "before"), 0, "no notice before the full screen");

  // Presses "u" (the page then asks for the full screen) until the page answers, at most a few
  // times: the first press after the keyboard came back to the page may be lost under XTest.
  const askByKey = async () => {
    const skip = (await reports(d)).length;
    return waitFor(
      async () => {
        await key(d, "u");
        await sleep(700);
        return (await reports(d)).slice(skip).find((r) => r.phase.startsWith("fullscreen"));
      },
      { what: "the page's ask for the full screen", interval: 0, timeout: 6000 },
    );
  };
  const shownOver = async (what) => {
    await waitFor(() => isFullscreen(d, id), { what: `${what}: the window full screen` });
    await waitFor(async () => (await noticePixels(d, id, "shown")) > 2000, {
      what: `${what}: the notice over the page`,
      timeout: 3000,
    });
  };

  assert.equal((await askByKey()).phase, "fullscreen");
  await shownOver("the first ask");
  assert.ok(d.logEntries().includes(`tam ekran: ${SERVICE}`), d.logEntries().join("\n"));
  // Gone after a few seconds, the page still full screen.
  await sleep(4500);
  assert.equal(await noticePixels(d, id, "later"), 0, "the notice goes after a few seconds");
  assert.ok(await isFullscreen(d, id));
  await key(d, "Escape");
  await waitFor(async () => !(await isFullscreen(d, id)), { what: "Escape leaves" });

  // Right after leaving, a key is not enough: the window stays as it is, and the page's element,
  // which WebKit gives the whole view all the same, is taken out of it again.
  const refusedByKey = async (what) => {
    const skip = (await reports(d)).length;
    const before = d.logEntries().length;
    await askByKey();
    await waitFor(
      async () => (await reports(d)).slice(skip).some((r) => r.phase === "screen" && !r.full),
      { what: `${what}: the page out of its full screen again` },
    );
    await sleep(1000);
    assert.equal(await isFullscreen(d, id), false, `${what}: the window did not go full screen`);
    assert.ok(
      d
        .logEntries()
        .slice(before)
        .includes("tam ekran isteği reddedildi: çıkıştan sonra tıklama gerekli"),
      `${what}: ${d.logEntries().join("\n")}`,
    );
  };
  await refusedByKey("after Escape");
  // A click in the page is.
  await d.x("xdotool", ["mousemove", "--window", String(id), "400", "300", "click", "1"]);
  assert.equal((await askByKey()).phase, "fullscreen");
  await shownOver("after a click");
  // F11 leaves too, and counts as leaving.
  await key(d, "F11");
  await waitFor(async () => !(await isFullscreen(d, id)), { what: "F11 leaves" });
  await refusedByKey("after F11");
  // And so does the window manager's end of the window's full screen, which WebKit is not told.
  await d.x("xdotool", ["mousemove", "--window", String(id), "400", "300", "click", "1"]);
  assert.equal((await askByKey()).phase, "fullscreen");
  await shownOver("after another click");
  await d.x("wmctrl", ["-i", "-r", String(id), "-b", "remove,fullscreen"]);
  await waitFor(async () => !(await isFullscreen(d, id)), { what: "the window manager's end" });
  await refusedByKey("after the window manager");
  assert.equal(await d.quitFromTray(shell, tray), 0);
});
