// The pages' context menus and spell checking, driven by right clicks at the places the demo
// service's menu page lays out, and observed from outside: the shell's "menü" log lines, the X
// clipboard, a stand-in browser, the service's record and the page's reports.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, sleep, standInBrowser, waitFor } from "./harness.mjs";
import { MENU_PLACES } from "../../tools/demo-service/pages.mjs";

const OUTSIDE = "https://elsewhere.example/yol?q=1";
const MENU_PAGE = `http://127.0.0.1:48160/__demo/menu?link=${encodeURIComponent(OUTSIDE)}`;
const EDITING = "Kes, Kopyala, Yapıştır, Tümünü seç";
const SPELLING = "Yazımı yok say, Sözlüğe ekle";

const reportsOf = async (d, phase) =>
  (await d.reports()).map(({ report }) => report).filter((r) => r.phase === phase);

async function menuPage(d, env = {}) {
  d.writeSettings({ server_url: MENU_PAGE });
  d.launch([], { env });
  await waitFor(async () => (await reportsOf(d, "loaded")).length > 0, {
    what: "the menu page",
    timeout: 30000,
  });
  return d.waitForWindow("Orvan");
}

const menuLines = (d, label) => d.logEntries().filter((line) => line.startsWith(`menü ${label}:`));

// Right-clicks at `x`, `y` of the window and answers the line the shell logged for its menu.
async function openMenuAt(d, window, label, { x, y }) {
  const before = menuLines(d, label).length;
  await d.x("xdotool", ["mousemove", "--window", String(window), String(x), String(y)]);
  await d.x("xdotool", ["click", "3"]);
  const lines = await waitFor(() => menuLines(d, label).length > before && menuLines(d, label), {
    what: `a menu in ${label}`,
  });
  // The menu is logged before it pops up; keys pressed before then would go to the page.
  await sleep(500);
  return lines[before];
}

// The labels of a logged menu, in the order the keyboard walks them.
const labelsOf = (line) =>
  line
    .replace(/^menü \w+: /, "")
    .split(" | ")
    .flatMap((section) => section.split(", "));

// Activates the entry `label` of the open menu, which `line` logged.
async function choose(d, line, label) {
  const index = labelsOf(line).indexOf(label);
  assert.notEqual(index, -1, `"${label}" in ${line}`);
  // Home: the first entry, also where the menu opened under the pointer.
  await d.x("xdotool", ["key", "Home"]);
  for (let i = 0; i < index; i++) await d.x("xdotool", ["key", "Down"]);
  await d.x("xdotool", ["key", "Return"]);
}

test("each place of a service page gets its entries, the corrections from both dictionaries", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  // A language without a dictionary here: left out of the languages in force.
  const window = await menuPage(d, { LANG: "az_AZ.UTF-8" });
  // The dictionaries cost a start a good part of a second: opened when a field is first used.
  const spelling = () => d.logEntries().filter((line) => line.startsWith("yazım denetimi"));
  await sleep(1000);
  assert.deepEqual(spelling(), [], "no dictionary opened before a field had the focus");
  const { x, y } = MENU_PLACES.turkish;
  await d.x("xdotool", ["mousemove", "--window", String(window), String(x), String(y)]);
  await d.x("xdotool", ["click", "1"]);
  await waitFor(() => spelling().length > 0, { what: "the dictionaries opened" });
  assert.deepEqual(spelling(), ["yazım denetimi: tr_TR, en_US"]);

  const cases = [
    { place: "turkish", guess: "merhaba", rest: `${SPELLING} | ${EDITING}` },
    { place: "english", guess: "hello", rest: `${SPELLING} | ${EDITING}` },
    { place: "link", line: "Bağlantıyı tarayıcıda aç, Bağlantı adresini kopyala" },
    { place: "image", line: "Görüntüyü kopyala, Görüntüyü kaydet" },
    { place: "plain", line: "Yeniden yükle" },
  ];
  for (const { place, guess, rest, line } of cases) {
    const shown = await openMenuAt(d, window, "main", MENU_PLACES[place]);
    await d.x("xdotool", ["key", "Escape"]);
    if (line) {
      assert.equal(shown, `menü main: ${line}`, place);
    } else {
      const [guesses, ...others] = shown.replace("menü main: ", "").split(" | ");
      assert.ok(guesses.split(", ").includes(guess), `${place}: ${shown}`);
      assert.equal(others.join(" | "), rest, place);
    }
  }
});

// Pixels of the window's picture in the band under the first box's line of text that are red,
// the colour of WebKit's spelling marks.
async function redUnderTheLine(d, window) {
  const file = await d.screenshot(`${d.root}/box.png`, window);
  const out = await d.x("convert", [
    file,
    "-crop",
    "400x14+28+40",
    "+repage",
    "-fx",
    "r > 0.5 && g < 0.3 && b < 0.3 ? 1 : 0",
    "-format",
    "%[fx:round(mean*w*h)]",
    "info:",
  ]);
  return Number(out.trim());
}

test("words typed into a field are checked as they are written", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const window = await menuPage(d);
  const { y } = MENU_PLACES.turkish;
  await d.x("xdotool", ["mousemove", "--window", String(window), "400", String(y)]);
  await d.x("xdotool", ["click", "1"]);
  assert.equal(await redUnderTheLine(d, window), 0, "nothing marked before typing");
  await d.x("xdotool", ["type", "--delay", "30", " yazdim helo "]);
  await waitFor(async () => (await redUnderTheLine(d, window)) > 20, {
    what: "the misspelt words marked",
  });
});

// Each entry chosen from the menu at a place, and what shows that it acted.
const ACTIONS = [
  {
    name: "a correction replaces the misspelt word",
    place: "turkish",
    label: "merhaba",
    done: async (d) =>
      waitFor(
        async () =>
          (await reportsOf(d, "text")).some((r) => r.box === "turkish" && r.value === "merhaba"),
        { what: "the corrected word in the box" },
      ),
  },
  {
    name: "ignoring a word takes its corrections away",
    place: "english",
    // The engine offers the spelling commands for a selected word only.
    select: true,
    label: "Yazımı yok say",
    done: async (d, window) => {
      await sleep(300);
      const again = await openMenuAt(d, window, "main", MENU_PLACES.english);
      await d.x("xdotool", ["key", "Escape"]);
      assert.equal(again, `menü main: ${EDITING}`);
    },
  },
  {
    name: "copy link address puts the link on the clipboard",
    place: "link",
    label: "Bağlantı adresini kopyala",
    done: async (d) =>
      waitFor(
        async () => (await d.x("xclip", ["-o", "-selection", "clipboard"])).trim() === OUTSIDE,
        { what: "the link on the clipboard" },
      ),
  },
  {
    name: "open link in the browser hands it to the default browser",
    place: "link",
    label: "Bağlantıyı tarayıcıda aç",
    done: async (d, window, opened) => {
      await waitFor(() => opened().length > 0, { what: "the browser stand-in" });
      assert.deepEqual(opened(), [OUTSIDE]);
      assert.equal((await reportsOf(d, "loaded")).length, 1, "the window stays on its page");
    },
  },
  {
    name: "copy image puts a picture on the clipboard",
    place: "image",
    label: "Görüntüyü kopyala",
    done: async (d) =>
      waitFor(
        async () =>
          (await d.x("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"]))
            .split("\n")
            .includes("image/png"),
        { what: "a picture on the clipboard" },
      ),
  },
  {
    name: "save image fetches the picture as a download",
    place: "image",
    label: "Görüntüyü kaydet",
    done: async (d) =>
      waitFor(
        async () => (await d.requests()).filter((r) => r.path === "/gorsel.png").length >= 2,
        { what: "the picture fetched again" },
      ),
  },
  {
    name: "reload loads the page again",
    place: "plain",
    label: "Yeniden yükle",
    done: async (d) =>
      waitFor(async () => (await reportsOf(d, "loaded")).length === 2, { what: "a second load" }),
  },
];

for (const { name, place, label, select = false, done } of ACTIONS) {
  test(name, async (t) => {
    const d = await Desktop.start();
    t.after(() => d.stop());
    const opened = standInBrowser(d);
    const window = await menuPage(d);
    if (select) {
      const { x, y } = MENU_PLACES[place];
      await d.x("xdotool", ["mousemove", "--window", String(window), String(x), String(y)]);
      await d.x("xdotool", ["click", "--repeat", "2", "1"]);
    }
    const line = await openMenuAt(d, window, "main", MENU_PLACES[place]);
    await choose(d, line, label);
    await done(d, window, opened);
  });
}

test("the shell's own pages get the editing entries at most", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: "http://127.0.0.1:48160/" });
  d.launch(["orvan://quick"]);
  const palette = await d.waitForWindow("Orvan — Hızlı Sor", { timeout: 30000 });
  await waitFor(() => d.logEntries().includes("web: palet: hazır"), { what: "the palette page" });
  // The question box, then the logo beside it.
  for (const [place, line] of [
    [{ x: 300, y: 30 }, `menü quick: ${EDITING}`],
    [{ x: 30, y: 30 }, "menü quick: yok"],
  ]) {
    assert.equal(await openMenuAt(d, palette, "quick", place), line);
    await d.x("xdotool", ["key", "Escape"]);
  }
});
