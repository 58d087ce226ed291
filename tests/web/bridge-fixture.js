// Runs the page bridge in headless Chromium against the demo service, under a
// recording stand-in for the shell's host object.
import fs from "node:fs";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect } from "vitest";
import { startDemoService } from "../../tools/demo-service/server.mjs";
import { readRepoFile } from "./page-fixture.js";

export const CHROMIUM = "/usr/bin/chromium";
export const haveChromium = fs.existsSync(CHROMIUM);
export const BRIDGE = readRepoFile("web", "bridge", "bridge.js");

// Browser tests need Debian's chromium (tools/setup.sh installs it); without
// it they are reported as skipped, never as failed.
export const describeBrowser = (name, fn) => {
  if (!haveChromium) console.warn(`${name}: skipped, ${CHROMIUM} is not installed`);
  // A browser and a page per test are slower than the unit tests, above all
  // when the whole CTest run shares the machine.
  return describe.skipIf(!haveChromium)(
    haveChromium ? name : `${name} (skipped: no ${CHROMIUM})`,
    { timeout: 30000 },
    fn,
  );
};

// Pages see this local time while the clock is paused: 09:05:07 in Istanbul.
export const T0 = Date.UTC(2025, 0, 2, 6, 5, 7);
export const TIMEZONE = "Europe/Istanbul";

export const SETTINGS = {
  server_url: "http://127.0.0.1/",
  fallback_local: true,
  notifications: true,
  badge: true,
  toggle_shortcut: "Ctrl+Shift+O",
  quick_shortcut: "Ctrl+Shift+Space",
  screenshot_shortcut: "Ctrl+Shift+S",
  auto_update: false,
  close_to_tray: true,
};

// Runs in the page before the bridge. Records every host call into
// window.__rec.calls and lets tests put the page "in the background": headless
// Chromium always reports focus, so document.hasFocus and visibilityState are
// replaced by switchable values, and the browser's own focus and visibility
// events are held back so that only window.__rec.setFront() produces them.
export function recordingHost(cfg) {
  const rec = { calls: [], net: [], cfg, focus: true, visible: true };
  rec.historyAtStart = history.length;
  window.__rec = rec;

  Object.defineProperty(document, "visibilityState", {
    configurable: true,
    get: () => (rec.visible ? "visible" : "hidden"),
  });
  Object.defineProperty(document, "hidden", {
    configurable: true,
    get: () => !rec.visible,
  });
  document.hasFocus = () => rec.focus;
  const holdBack = (e) => {
    if (e.isTrusted) e.stopImmediatePropagation();
  };
  window.addEventListener("focus", holdBack, true);
  window.addEventListener("blur", holdBack, true);
  document.addEventListener("visibilitychange", holdBack, true);
  rec.setFront = (front) => {
    rec.focus = front;
    rec.visible = front;
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new Event(front ? "focus" : "blur"));
  };

  // Network milestones, so a test can wait for a poll pass to be handled:
  // a waiting `await` resumes before any later task of the page runs.
  const fetch0 = window.fetch;
  window.fetch = function (input, init) {
    const url = String(input && input.url ? input.url : input);
    const o = init || {};
    rec.net.push({
      url,
      step: "request",
      method: o.method || "GET",
      cache: o.cache || "default",
      credentials: o.credentials || "same-origin",
    });
    return fetch0.call(this, input, init).then(
      (res) => {
        rec.net.push({ url, step: "response", status: res.status });
        return res;
      },
      (err) => {
        rec.net.push({ url, step: "error" });
        throw err;
      },
    );
  };
  const json0 = Response.prototype.json;
  Response.prototype.json = function () {
    const url = this.url;
    return json0.call(this).finally(() => rec.net.push({ url, step: "body" }));
  };

  if (cfg.failStorage)
    for (const name of cfg.failStorage)
      Object.defineProperty(window, name, {
        configurable: true,
        get: () => {
          throw new DOMException("storage is off", "SecurityError");
        },
      });
  if (cfg.noUuid) crypto.randomUUID = undefined;

  if (cfg.host === "none") return;
  if (cfg.host === "nocore") {
    window.__KABUK__ = { event: {} };
    return;
  }
  const copy = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const record = (cmd, args) => rec.calls.push({ cmd, args: copy(args) });
  const host = {
    core: {
      invoke(cmd, args) {
        record(cmd, args);
        if (rec.cfg.reject && cmd in rec.cfg.reject) return Promise.reject(rec.cfg.reject[cmd]);
        if (cmd === "get_settings") return Promise.resolve(copy(rec.cfg.settings));
        if (rec.cfg.answers && cmd in rec.cfg.answers) return Promise.resolve(rec.cfg.answers[cmd]);
        return Promise.resolve(null);
      },
    },
    event: { listen: () => Promise.resolve(() => {}) },
  };
  if (cfg.notification !== false)
    host.notification = {
      isPermissionGranted() {
        record("notification.isPermissionGranted");
        return Promise.resolve(rec.cfg.granted);
      },
      requestPermission() {
        record("notification.requestPermission");
        return rec.cfg.permission === "throw"
          ? Promise.reject(new Error("izin sorulamadı"))
          : Promise.resolve(rec.cfg.permission);
      },
      sendNotification(options) {
        record("notification.sendNotification", options);
        if (rec.cfg.notifyFails) throw new Error("bildirim gönderilemedi");
      },
    };
  window.__KABUK__ = host;
}

const DEFAULT_HOST = {
  settings: SETTINGS,
  granted: true,
  permission: "granted",
};

export const LAUNCH = {
  executablePath: CHROMIUM,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
};

// Registers the hooks of one test file: one browser and one demo service for
// the file, a fresh browser context and a clean service state per test.
export function bridgeHarness() {
  const h = { base: null };
  let browser;
  let service;
  let context;

  beforeAll(async () => {
    const { chromium } = await import("playwright-core");
    service = await startDemoService({ ports: [0] });
    h.base = `http://127.0.0.1:${service.servers[0].address().port}`;
    browser = await chromium.launch(LAUNCH);
  }, 30000);

  afterAll(async () => {
    await browser?.close();
    await service?.close();
  });

  beforeEach(async () => {
    await h.control("/__demo/reset", {});
  });

  afterEach(async () => {
    await context?.close();
    context = null;
  });

  h.control = async (path, body) => {
    const res = await fetch(h.base + path, {
      method: "POST",
      body: JSON.stringify(body),
    });
    expect(res.status, `${path} ${JSON.stringify(body)}`).toBe(200);
    return res.json();
  };
  h.get = async (path) => (await fetch(h.base + path)).json();
  h.requests = async (pathPrefix) =>
    (await h.get("/__demo/requests")).filter((r) => r.path.startsWith(pathPrefix));

  // Opens `path` (null: no page load) with the recording host and the bridge
  // as document-start scripts; the page clock is paused at T0.
  // `before` and `after` are extra document-start scripts around the bridge.
  h.open = async (path, { host = {}, bridges = 1, before, after } = {}) => {
    context = await browser.newContext({ timezoneId: TIMEZONE });
    await context.clock.install({ time: T0 - 1000 });
    await context.clock.pauseAt(T0);
    await context.addInitScript(recordingHost, { ...DEFAULT_HOST, ...host });
    if (before) await context.addInitScript(before);
    for (let i = 0; i < bridges; i++) await context.addInitScript({ content: BRIDGE });
    if (after) await context.addInitScript(after);
    const page = await context.newPage();
    const bp = new BridgePage(page, h);
    if (path !== null) await page.goto(path.includes(":") ? path : h.base + path);
    return bp;
  };

  return h;
}

export class BridgePage {
  constructor(page, harness) {
    this.page = page;
    this.h = harness;
  }

  calls() {
    return this.page.evaluate(() => window.__rec.calls);
  }

  async commands(cmd) {
    return (await this.calls()).filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  async logs() {
    return (await this.commands("log_event")).map((a) => a.msg);
  }

  // Calls a member of window.__orvanDesktop and resolves with its result.
  api(member, ...args) {
    return this.page.evaluate(([m, a]) => window.__orvanDesktop[m](...a), [member, args]);
  }

  setFront(front) {
    return this.page.evaluate((f) => window.__rec.setFront(f), front);
  }

  run(ms) {
    return this.page.clock.runFor(ms);
  }

  value(id) {
    return this.page.evaluate((i) => document.getElementById(i).value, id);
  }

  // Handled poll passes: each ends with its body read, a non-success status
  // or a network error.
  async passes() {
    const net = await this.page.evaluate(() => window.__rec.net);
    return net.filter(
      (n) =>
        n.url.endsWith("/api/notifications") &&
        (n.step === "body" ||
          n.step === "error" ||
          (n.step === "response" && (n.status < 200 || n.status > 299))),
    ).length;
  }

  async untilPasses(n) {
    await expect.poll(() => this.passes()).toBe(n);
  }

  // Runs the 10 s poll timer once and waits until that pass is handled.
  async nextPass() {
    const before = await this.passes();
    await this.run(10000);
    await this.untilPasses(before + 1);
  }

  async toast() {
    return this.page.evaluate(() => {
      const all = document.querySelectorAll("#__orvanToast");
      const el = all[0];
      return el ? { count: all.length, text: el.textContent, opacity: el.style.opacity } : null;
    });
  }
}

export const HINT = "Bu ekran görüntüsündeki sorunu incele ve düzelt: ";
export const NOT_CONNECTED = "Orvan sunucusuna bağlı değil — ana pencereden bağlan.";
export const LOGIN_NEEDED = "Giriş gerekli — Orvan penceresinde giriş yap.";
