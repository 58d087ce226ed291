// The real page build, run the way the CMake build runs it.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { repoRoot } from "./page-fixture.js";

const TEST_DEFAULT = "https://test-default.invalid/yol/";
const TEST_API = "https://test-api.invalid/";
let dist;

beforeAll(() => {
  dist = fs.mkdtempSync(path.join(os.tmpdir(), "orvan-web-dist-"));
  execFileSync(
    process.execPath,
    [
      path.join(repoRoot, "node_modules/vite/bin/vite.js"),
      "build",
      "--logLevel",
      "warn",
      "--outDir",
      dist,
      "--emptyOutDir",
      // The accessibility test may be building at the same time, into its own folder.
      "--bypass-lock",
    ],
    {
      cwd: repoRoot,
      env: { ...process.env, ORVAN_DEFAULT_SERVER_URL: TEST_DEFAULT, ORVAN_API_ORIGIN: TEST_API },
      stdio: "pipe",
    },
  );
}, 120_000);

afterAll(() => {
  if (dist) fs.rmSync(dist, { recursive: true, force: true });
});

const read = (rel) => fs.readFileSync(path.join(dist, rel), "utf8");
const parse = (rel) => new DOMParser().parseFromString(read(rel), "text/html");

describe("built pages", () => {
  it.each([
    ["index.html", "Orvan", "main"],
    ["quick.html", "Orvan \u2014 Hızlı Sor", "quick"],
    ["settings.html", "Orvan Ayarları", "settings"],
    ["error.html", "Orvan \u2014 Sayfa açılamadı", "error"],
  ])(
    "%s has its head, its own module, the core preload and the shared style",
    (file, title, name) => {
      const doc = parse(file);
      expect(doc.documentElement.getAttribute("lang")).toBe("tr");
      expect(doc.querySelector("meta[charset]").getAttribute("charset")).toBe("UTF-8");
      expect(doc.querySelector('meta[name="viewport"]').getAttribute("content")).toBe(
        "width=device-width, initial-scale=1.0",
      );
      expect(doc.title).toBe(title);

      const scripts = [...doc.querySelectorAll("script")];
      expect(scripts.map((s) => s.getAttribute("type"))).toEqual(["module"]);
      const src = scripts[0].getAttribute("src");
      expect(src).toMatch(new RegExp(`^/assets/${name}-[\\w-]+\\.js$`));
      const preload = [...doc.querySelectorAll('link[rel="modulepreload"]')].map((l) =>
        l.getAttribute("href"),
      );
      expect(preload).toEqual([expect.stringMatching(/^\/assets\/core-[\w-]+\.js$/)]);
      const css = [...doc.querySelectorAll('link[rel="stylesheet"]')].map((l) =>
        l.getAttribute("href"),
      );
      expect(css).toEqual([expect.stringMatching(/^\/assets\/core-[\w-]+\.css$/)]);

      for (const asset of [src, ...preload, ...css])
        expect(fs.existsSync(path.join(dist, asset))).toBe(true);
      // The page module really loads the shared core.
      expect(read(src)).toContain(path.basename(preload[0]));
    },
  );

  it("settings.html keeps its form through the build", () => {
    const doc = parse("settings.html");
    expect(doc.querySelector("main").className).toBe("settings");
    const ids = [...doc.querySelectorAll("input, button[id]")].map((el) => el.id);
    expect(ids).toEqual([
      "server_url",
      "fallback_local",
      "notifications",
      "badge",
      "toggle_shortcut",
      "quick_shortcut",
      "screenshot_shortcut",
      "autostart",
      "close_to_tray",
      "auto_update",
      "checkUpd",
      "resetPerms",
      "clearData",
      "clearYes",
      "clearNo",
      "save",
    ]);
  });

  it("the palette page carries its card and controls", () => {
    const doc = parse("quick.html");
    expect(doc.body.className).toBe("quickbody");
    expect(doc.querySelector("main#quick.quick > .qbar > textarea#q")).not.toBeNull();
    // The screenshot button is a drawing with a name, no glyph a font may lack.
    const shot = doc.querySelector(".qbar > button#shot.icon");
    expect(shot?.textContent.trim()).toBe("");
    expect(shot?.querySelector(':scope > svg[aria-hidden="true"] > path')).not.toBeNull();
    expect(shot?.getAttribute("aria-label")).toBe("Ekran görüntüsünü sohbete ekle");
    expect(doc.getElementById("out").hasAttribute("hidden")).toBe(true);
    expect(doc.querySelector("#out > #ans.qans")).not.toBeNull();
    expect(doc.querySelector("#hint.qhint kbd")?.textContent).toBe("⌘⇧Space");
  });

  it("the start page carries the exact texts and element ids", () => {
    const doc = parse("index.html");
    const text = (sel) => doc.querySelector(sel)?.textContent;
    expect(text(".splash .brand .logo")).toBe("O");
    expect(text(".splash .brand h1")).toBe("Orvan");
    expect(text(".splash p.tag")).toBe("Sohbet et, ajan filosu yazılımını yazsın.");
    expect(doc.querySelector("#spinner").className).toBe("spinner");
    expect(text("#status.status")).toBe("Bağlanıyor…");
    const fail = doc.getElementById("fail");
    expect(fail.className).toBe("fail");
    expect(fail.hasAttribute("hidden")).toBe(true);
    expect(text("#fail > #failMsg")).toBe("Bağlanılamadı.");
    expect(text("#fail .actions > button#retry")).toBe("Yeniden dene");
    expect(text("#fail .actions > button#settings.ghost")).toBe("Ayarlar");
    const gear = doc.querySelector("button#gear.gear");
    expect(gear.textContent).toBe("⚙");
    expect(gear.getAttribute("title")).toBe("Ayarlar (⌘,)");
  });

  it("bakes the default address from ORVAN_DEFAULT_SERVER_URL into the start page", () => {
    const src = parse("index.html").querySelector("script").getAttribute("src");
    expect(read(src)).toContain(TEST_DEFAULT);
    expect(read(src)).not.toContain("__ORVAN_DEFAULT_SERVER_URL__");
  });

  it("bakes both public addresses into the settings page's presets", () => {
    const src = read(parse("settings.html").querySelector("script").getAttribute("src"));
    expect(src).toContain(TEST_DEFAULT);
    expect(src).toContain(TEST_API);
    expect(src).not.toMatch(/__ORVAN_\w+__/);
  });

  it("puts only the pages and their assets in the output", () => {
    const files = fs.readdirSync(dist, { recursive: true }).map((f) => f.split(path.sep).join("/"));
    const names = files
      .filter((f) => fs.statSync(path.join(dist, f)).isFile())
      .map((f) => f.replace(/-[\w-]{8}\.(js|css)$/, "-#.$1"))
      .sort();
    expect(names).toEqual([
      "assets/core-#.css",
      "assets/core-#.js",
      "assets/error-#.js",
      "assets/main-#.js",
      "assets/quick-#.js",
      "assets/settings-#.js",
      "error.html",
      "index.html",
      "quick.html",
      "settings.html",
    ]);
  });
});
