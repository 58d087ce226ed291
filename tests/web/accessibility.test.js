// @vitest-environment node
// The shell's own pages (start, settings, palette, error) as built, in headless Chromium under a
// stand-in host object, checked with axe-core in the dark and the light look: no violations,
// every control reachable with Tab, and a name on every control.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { LAUNCH, SETTINGS, describeBrowser } from "./bridge-fixture.js";
import { repoRoot } from "./page-fixture.js";

const AXE = path.join(repoRoot, "node_modules/axe-core/axe.min.js");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// What the pages ask the host for; every other call answers null.
function standInHost(settings) {
  const answers = {
    get_settings: settings,
    app_version: "0.3.0",
    tray_shown: false,
    shortcut_status: {
      service: "desktop",
      keys: { toggle_shortcut: "Ctrl+Shift+E", quick_shortcut: "", screenshot_shortcut: "Meta+S" },
    },
    server_url: settings.server_url,
  };
  window.__KABUK__ = {
    core: { invoke: (cmd) => Promise.resolve(cmd in answers ? answers[cmd] : null) },
    event: { listen: () => Promise.resolve(() => {}) },
    notification: {
      isPermissionGranted: () => Promise.resolve(true),
      requestPermission: () => Promise.resolve("granted"),
      sendNotification: () => {},
    },
    window: { setSize: () => Promise.resolve(), hide: () => Promise.resolve() },
    autostart: {
      isEnabled: () => Promise.resolve(false),
      enable: () => Promise.resolve(),
      disable: () => Promise.resolve(),
    },
  };
}

describeBrowser("the shell's own pages for every user", () => {
  let dist;
  let server;
  let base;
  let browser;

  beforeAll(async () => {
    dist = fs.mkdtempSync(path.join(os.tmpdir(), "orvan-a11y-"));
    execFileSync(
      process.execPath,
      [path.join(repoRoot, "node_modules/vite/bin/vite.js"), "build", "--logLevel", "warn"].concat([
        "--outDir",
        dist,
        "--emptyOutDir",
        // The other page-build test may be building at the same time, into its own folder.
        "--bypass-lock",
      ]),
      { cwd: repoRoot, stdio: "pipe" },
    );
    server = http.createServer((req, res) => {
      const file = path.join(dist, new URL(req.url, "http://x").pathname);
      if (!file.startsWith(dist) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, {
        "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
      });
      res.end(fs.readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${server.address().port}`;
    const { chromium } = await import("playwright-core");
    browser = await chromium.launch(LAUNCH);
  }, 60000);

  afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
    if (dist) fs.rmSync(dist, { recursive: true, force: true });
  });

  const violations = async (tab) => {
    await tab.addScriptTag({ path: AXE });
    const result = await tab.evaluate(() =>
      window.axe.run(document, { resultTypes: ["violations"] }),
    );
    return result.violations.map((v) => ({
      id: v.id,
      nodes: v.nodes.map((n) => n.target.join(" ")),
    }));
  };

  const pages = ["index.html", "settings.html", "quick.html", "error.html"];
  const looks = ["dark", "light"];
  const cases = pages.flatMap((page) => looks.map((look) => [page, look]));

  it.each(cases)("%s in the %s look has no accessibility violations", async (page, look) => {
    const context = await browser.newContext({ colorScheme: look });
    try {
      const tab = await context.newPage();
      // Nothing answers the server, and no fallback is tried (a local service on its port
      // would take the start page away).
      await tab.addInitScript(standInHost, {
        ...SETTINGS,
        server_url: "http://127.0.0.1:9/",
        fallback_local: false,
      });
      await tab.goto(`${base}/${page}`);
      // The pages fill themselves from the host; the start page also gives up on its server.
      await tab.waitForTimeout(1500);
      expect(await violations(tab)).toEqual([]);

      // Every visible control takes the focus by Tab, in some order, and has a name.
      const controls = await tab.evaluate(() =>
        [...document.querySelectorAll("a[href], button, input, select, textarea, [tabindex]")]
          .filter((el) => el.offsetParent !== null && !el.disabled && el.tabIndex >= 0)
          .map((el) => el.id || el.textContent.trim() || el.outerHTML.slice(0, 60)),
      );
      const reached = new Set();
      for (let i = 0; i < controls.length + 3; i++) {
        await tab.keyboard.press("Tab");
        reached.add(
          await tab.evaluate(() => {
            const el = document.activeElement;
            return el ? el.id || el.textContent.trim() || el.outerHTML.slice(0, 60) : "";
          }),
        );
      }
      expect(controls.filter((c) => !reached.has(c))).toEqual([]);
    } finally {
      await context.close();
    }
  });

  // The settings page's question before it deletes the site data, with its warning button.
  it.each(looks)(
    "settings.html asking to sign out, in the %s look, has no violations either",
    async (look) => {
      const context = await browser.newContext({ colorScheme: look });
      try {
        const tab = await context.newPage();
        await tab.addInitScript(standInHost, { ...SETTINGS, server_url: "http://127.0.0.1:9/" });
        await tab.goto(`${base}/settings.html`);
        await tab.waitForTimeout(500);
        await tab.click("#clearData");
        expect(await tab.evaluate(() => document.activeElement.id)).toBe("clearNo");
        expect(await violations(tab)).toEqual([]);
        await tab.keyboard.press("Shift+Tab");
        expect(await tab.evaluate(() => document.activeElement.id)).toBe("clearYes");
      } finally {
        await context.close();
      }
    },
  );
});
