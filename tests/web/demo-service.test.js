// @vitest-environment node
import { spawn } from "node:child_process";
import path from "node:path";
import vm from "node:vm";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import {
  CACHED_SCRIPT,
  FIND_WORD_AT,
  parseCalls,
  STAY_MS,
  STORED_KEY,
} from "../../tools/demo-service/pages.mjs";
import { LOGIN_MAX_AGE, parseCookies } from "../../tools/demo-service/state.mjs";
import { repoRoot } from "./page-fixture.js";

const server = path.join(repoRoot, "tools", "demo-service", "server.mjs");

// Starts the CLI and resolves with the addresses it prints, one per port.
function startService(args, count) {
  const child = spawn(process.execPath, [server, ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  const ready = new Promise((resolve, reject) => {
    child.stdout.on("data", (d) => {
      out += d;
      const urls = [...out.matchAll(/^demo-service listening on (http:\/\/\S+)$/gm)].map(
        (m) => m[1],
      );
      if (urls.length === count) resolve(urls);
    });
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) => reject(new Error(`exited with ${code}: ${err}`)));
  });
  const exited = new Promise((resolve) => child.on("exit", (code) => resolve({ code, err })));
  return { child, ready, exited };
}

describe("demo service", () => {
  let service;
  let base;
  let other;
  let health;

  beforeAll(async () => {
    service = startService(["--port", "0", "--port", "0"], 2);
    [base, other] = await service.ready;
    health = startService(["--port", "0", "--health-status", "503"], 1);
    [health.url] = await health.ready;
  });

  afterAll(async () => {
    for (const s of [service, health]) {
      s?.child.kill("SIGTERM");
      if (s) expect((await s.exited).code).toBe(0);
    }
  });

  beforeEach(async () => {
    await fetch(`${base}/__demo/reset`, { method: "POST" });
  });

  const record = async () => (await fetch(`${base}/__demo/requests`)).json();

  it("prints one real address per port, all on 127.0.0.1", () => {
    for (const url of [base, other]) expect(url).toMatch(/^http:\/\/127\.0\.0\.1:[1-9]\d*$/);
    expect(base).not.toBe(other);
  });

  it("answers the health check with the chosen status", async () => {
    for (const [url, status] of [
      [base, 200],
      [health.url, 503],
    ]) {
      const res = await fetch(`${url}/api/health`);
      expect(res.status).toBe(status);
      expect(await res.json()).toEqual({ ok: true });
    }
  });

  it("records requests on every port with their headers and body", async () => {
    const port = (url) => Number(new URL(url).port);
    await fetch(`${base}/api/demo-sent?x=1&y=%C3%BC`, {
      method: "POST",
      headers: {
        "Content-Type": "text/plain; charset=utf-8",
        Origin: "orvan-app://app",
        Referer: `${base}/desktop`,
        Cookie: "oturum=1",
        "X-Other": "not kept",
      },
      body: "merhaba dünya",
    });
    await fetch(`${other}/api/demo-sent`, {
      method: "POST",
      body: new Uint8Array([0xff, 0x00, 0xfe]),
    });
    await fetch(`${base}/studio`);
    await fetch(`${base}/__demo/reports`);

    const list = await record();
    expect(list.map(({ time, ...rest }) => (expect(typeof time).toBe("number"), rest))).toEqual([
      {
        port: port(base),
        method: "POST",
        path: "/api/demo-sent?x=1&y=%C3%BC",
        headers: {
          "content-type": "text/plain; charset=utf-8",
          origin: "orvan-app://app",
          referer: `${base}/desktop`,
          cookie: "oturum=1",
        },
        body: "merhaba dünya",
      },
      {
        port: port(other),
        method: "POST",
        path: "/api/demo-sent",
        headers: {},
        body: Buffer.from([0xff, 0x00, 0xfe]).toString("base64"),
        base64: true,
      },
      {
        port: port(base),
        method: "GET",
        path: "/studio",
        headers: {},
        body: "",
      },
    ]);
  });

  it("clears the record on reset, from any origin", async () => {
    await fetch(`${base}/desktop`);
    const res = await fetch(`${other}/__demo/reset`, { method: "POST" });
    expect(res.headers.get("access-control-allow-origin")).toBe("*");
    expect(await record()).toEqual([]);
  });

  it.each([
    ["/", 200, ['<form id="form"', 'id="input"', 'id="file" type="file" multiple', "spec_session"]],
    ["/desktop", 200, ["<title>Orvan</title>", "/api/demo-sent", "Oturum: "]],
    [
      "/studio",
      200,
      ['id="ci"', 'id="ci2"', 'id="send"', "function send(text)", 'var sessionId = "demo-studio"'],
    ],
    ["/yok", 404, ["Bulunamadı"]],
  ])("serves %s with status %i", async (p, status, parts) => {
    const res = await fetch(`${base}${p}`);
    expect(res.status).toBe(status);
    expect(res.headers.get("content-type")).toBe("text/html; charset=utf-8");
    const html = await res.text();
    for (const part of parts) expect(html).toContain(part);
  });

  it("keeps reports with the port they arrived on", async () => {
    const report = {
      page: `${other}/__demo/commands`,
      results: [{ cmd: "x", ok: true, value: 1 }],
    };
    const res = await fetch(`${other}/__demo/report`, {
      method: "POST",
      body: JSON.stringify(report),
    });
    expect(res.status).toBe(200);
    const bad = await fetch(`${other}/__demo/report`, {
      method: "POST",
      body: "{",
    });
    expect(bad.status).toBe(400);
    const stored = await (await fetch(`${base}/__demo/reports`)).json();
    expect(stored).toEqual([
      { time: expect.any(Number), port: Number(new URL(other).port), report },
    ]);
  });

  it("refuses a port that is taken, with a clear message", async () => {
    const taken = startService(["--port", new URL(base).port], 1);
    taken.ready.catch(() => {});
    const { code, err } = await taken.exited;
    expect(code).toBe(1);
    expect(err).toMatch(/already in use/);
  });

  // The probe page's script, run against a stand-in host object.
  describe("sign-in", () => {
    // The page's report for a request with these cookies, and what ?yaz= asked to store; its
    // inline script runs against a stand-in local storage.
    async function sessionReport(cookie, { query = "", storage = new Map() } = {}) {
      const html = await (
        await fetch(`${base}/oturum${query}`, { headers: cookie ? { Cookie: cookie } : {} })
      ).text();
      expect(html.includes('<script src="/onbellek.js"></script>')).toBe(
        query.includes("onbellek"),
      );
      const script = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].at(-1)[1];
      const posted = [];
      vm.runInContext(
        script,
        vm.createContext({
          location: { search: query },
          URLSearchParams,
          localStorage: {
            getItem: (k) => (storage.has(k) ? storage.get(k) : null),
            setItem: (k, v) => storage.set(k, String(v)),
          },
          document: { getElementById: () => ({ textContent: "" }) },
          fetch: async (url, init) => posted.push([url, JSON.parse(init.body)]),
          JSON,
        }),
      );
      expect(posted.map(([url]) => url)).toEqual(["/__demo/report"]);
      return posted[0][1];
    }

    async function signIn() {
      const res = await fetch(`${base}/giris`, { redirect: "manual" });
      expect([res.status, res.headers.get("location")]).toEqual([303, "/oturum"]);
      return res.headers.getSetCookie();
    }

    it("gives a lasting HttpOnly login cookie and one that ends with the browser", async () => {
      const [login, session] = await signIn();
      expect(login).toMatch(
        new RegExp(
          `^orvan_giris=[\\w-]+; Max-Age=${LOGIN_MAX_AGE}; Path=/; HttpOnly; SameSite=Lax$`,
        ),
      );
      expect(session).toMatch(/^orvan_oturum=[\w-]+; Path=\/; HttpOnly; SameSite=Lax$/);
      expect(session).not.toMatch(/Max-Age|Expires/i);
    });

    it("tells which of the cookies a request carried, as tokens it gave out", async () => {
      const [login, session] = (await signIn()).map((c) => c.split(";")[0]);
      const cases = [
        [undefined, { login: false, session: false }],
        [`${login}; ${session}`, { login: true, session: true }],
        [login, { login: true, session: false }],
        [session, { login: false, session: true }],
        ["orvan_giris=uydurma; orvan_oturum=uydurma", { login: false, session: false }],
      ];
      for (const [cookie, expected] of cases) {
        expect(await sessionReport(cookie), cookie).toEqual({
          page: "oturum",
          ...expected,
          stored: null,
        });
      }
      await fetch(`${base}/__demo/reset`, { method: "POST" });
      expect((await sessionReport(login)).login, "forgotten on reset").toBe(false);
    });

    it("keeps ?yaz= in local storage and reports what is stored", async () => {
      const storage = new Map();
      const query = "?yaz=eski&onbellek";
      expect((await sessionReport(null, { query, storage })).stored).toBe("eski");
      expect(storage.get(STORED_KEY)).toBe("eski");
      expect((await sessionReport(null, { storage })).stored).toBe("eski");
    });

    it("serves a script that may be cached for a day", async () => {
      const res = await fetch(`${base}/onbellek.js`);
      expect(res.headers.get("cache-control")).toBe("max-age=86400");
      expect(await res.text()).toBe(CACHED_SCRIPT);
    });

    it.each([
      ["a=1; b=2", { a: "1", b: "2" }],
      [" a = 1 ;b=x=y", { a: "1", b: "x=y" }],
      ["a=1; a=2", { a: "1" }],
      ["novalue; =x", {}],
      [undefined, {}],
    ])("reads the Cookie header %j", (header, cookies) => {
      expect(parseCookies(header)).toEqual(cookies);
    });
  });

  describe("command probe page", () => {
    async function runProbe(calls, kabuk) {
      const query = calls === undefined ? "" : `?calls=${encodeURIComponent(calls)}`;
      const href = `${base}/__demo/commands${query}`;
      const html = await (await fetch(href)).text();
      // Ends where an HTML parser ends it: at the first "</script>".
      const script = html.match(/<script>([\s\S]*?)<\/script>/)[1];
      const posted = [];
      const listeners = {};
      const window = {
        addEventListener: (type, fn) => (listeners[type] = fn),
        __KABUK__: kabuk,
      };
      const context = vm.createContext({
        window,
        location: { href },
        history: { length: 3 },
        document: { getElementById: () => ({ textContent: "" }) },
        fetch: async (url, init) => posted.push([url, init.method, JSON.parse(init.body)]),
        JSON,
        String,
      });
      vm.runInContext(script, context);
      await listeners.load();
      expect(posted).toHaveLength(1);
      expect(posted[0].slice(0, 2)).toEqual(["/__demo/report", "POST"]);
      expect(posted[0][2].page).toBe(href);
      expect(posted[0][2].history).toBe(3);
      return posted[0][2].results;
    }

    it("invokes each command in order and reports values and errors", async () => {
      const seen = [];
      const kabuk = {
        core: {
          invoke: async (cmd, args) => {
            seen.push([cmd, args]);
            if (cmd === "bad") throw "izin yok";
            if (cmd === "boom") throw new Error("patladı");
            return { echo: args };
          },
        },
      };
      const calls = [
        ["get_settings", {}],
        ["bad", { a: "</script><b>" }],
        ["boom"],
        ["set", { s: "ü\u2028" }],
      ];
      const results = await runProbe(JSON.stringify(calls), kabuk);
      expect(JSON.parse(JSON.stringify(seen))).toEqual([
        ["get_settings", {}],
        ["bad", { a: "</script><b>" }],
        ["boom", {}],
        ["set", { s: "ü\u2028" }],
      ]);
      expect(results).toEqual([
        { cmd: "get_settings", ok: true, value: { echo: {} } },
        { cmd: "bad", ok: false, error: "izin yok" },
        { cmd: "boom", ok: false, error: "Error: patladı" },
        { cmd: "set", ok: true, value: { echo: { s: "ü\u2028" } } },
      ]);
    });

    it("reports a missing host object", async () => {
      expect(await runProbe('[["get_settings",{}]]', undefined)).toEqual([
        { cmd: "*", ok: false, error: "no host object" },
      ]);
    });

    it.each(["{", '{"a":1}', '[["ok"], [1]]'])(
      "reports bad calls %j instead of hanging",
      async (calls) => {
        const results = await runProbe(calls, {
          core: { invoke: async () => null },
        });
        expect(results).toEqual([{ cmd: "*", ok: false, error: parseCalls(calls).error }]);
      },
    );
  });

  // The soak's page: many calls in a row, one report, then back to a page of the service.
  describe("loop page", () => {
    async function runLoop(fragment, invoke) {
      const href = `${base}/__demo/loop#${fragment}`;
      const html = await (await fetch(`${base}/__demo/loop`)).text();
      const script = html.match(/<script>([\s\S]*?)<\/script>/)[1];
      const posted = [];
      const went = [];
      const listeners = {};
      const context = vm.createContext({
        window: {
          addEventListener: (type, fn) => (listeners[type] = fn),
          __KABUK__: { core: { invoke } },
        },
        location: { href, hash: `#${fragment}`, replace: (url) => went.push(url) },
        document: { getElementById: () => ({ textContent: "" }) },
        fetch: async (url, init) => posted.push(JSON.parse(init.body)),
        URLSearchParams,
        JSON,
        Number,
        String,
        Error,
        Array,
      });
      vm.runInContext(script, context);
      await listeners.load();
      expect(posted).toHaveLength(1);
      return { report: posted[0], went };
    }
    const fragment = (calls, count, then) =>
      new URLSearchParams({ calls: JSON.stringify(calls), count, ...(then ? { then } : {}) });

    it("goes round the calls count times, counts failures, then goes on", async () => {
      const seen = [];
      const calls = [["app_version"], ["log_event", { msg: "x" }], ["bad"]];
      const { report, went } = await runLoop(fragment(calls, 7, "/"), async (cmd, args) => {
        seen.push([cmd, args]);
        if (cmd === "bad") throw "izin yok";
      });
      expect(JSON.parse(JSON.stringify(seen))).toEqual([
        ...[...calls, ...calls, calls[0]].map(([cmd, args]) => [cmd, args ?? {}]),
      ]);
      expect(report).toMatchObject({ done: 7, failed: 2, error: "izin yok" });
      expect(went).toEqual(["/"]);
    });

    it.each([
      ["//evil.example/", []],
      ["/\\evil.example/", []],
      ["http://evil.example/", []],
      ["/studio?a=1", ["/studio?a=1"]],
    ])("goes on only to a path of the service: %j", async (then, expected) => {
      const { report, went } = await runLoop(
        fragment([["app_version"]], 1, then),
        async () => null,
      );
      expect(report).toMatchObject({ done: 1, failed: 0, error: null });
      expect(went).toEqual(expected);
    });

    it.each(["{", '{"a":1}', '[["ok"], [1]]'])(
      "reports bad calls %j without calling anything",
      async (calls) => {
        const { report } = await runLoop(`calls=${encodeURIComponent(calls)}&count=5`, async () => {
          throw new Error("called");
        });
        expect(report).toMatchObject({ done: 0, failed: 0 });
        expect(report.error).toEqual(expect.any(String));
      },
    );
  });

  // The permission page, run against stand-ins of the browser's permission interfaces.
  describe("permission page", () => {
    async function ask(what, browser) {
      const html = await (await fetch(`${base}/__demo/permission/${what}`)).text();
      const script = html.match(/<script>([\s\S]*?)<\/script>/)[1];
      const posted = [];
      const listeners = {};
      const on = (type, fn) => (listeners[type] = fn);
      const context = vm.createContext({
        window: { addEventListener: on },
        document: { addEventListener: on, getElementById: () => ({ textContent: "" }) },
        location: { href: `${base}/__demo/permission/${what}` },
        fetch: async (url, init) => posted.push([url, JSON.parse(init.body)]),
        JSON,
        Promise,
        ...browser,
      });
      context.window.top = context.window;
      vm.runInContext(script, context);
      return { listeners, posted };
    }
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
    const media = (outcome) => ({
      navigator: {
        mediaDevices: {
          getUserMedia: async () => {
            if (outcome instanceof Error) throw outcome;
            return { getTracks: () => [{ stop() {} }] };
          },
        },
      },
    });
    const located = (code) => ({
      navigator: {
        geolocation: {
          getCurrentPosition: (ok, fail) =>
            code === 0 ? ok({}) : fail({ code, PERMISSION_DENIED: 1 }),
        },
      },
    });
    const denied = Object.assign(new Error("no"), { name: "NotAllowedError" });
    const missing = Object.assign(new Error("no"), { name: "NotFoundError" });

    it.each([
      ["microphone", media(null), "granted"],
      ["microphone", media(denied), "denied"],
      ["microphone", media(missing), "error NotFoundError"],
      ["geolocation", located(0), "granted"],
      ["geolocation", located(1), "denied"],
      // No location service: the permission stood.
      ["geolocation", located(2), "granted"],
      ["nothing", {}, "error unknown ask"],
    ])("asks for %s when loaded and reports the outcome", async (what, browser, outcome) => {
      const { listeners, posted } = await ask(what, browser);
      expect(Object.keys(listeners)).toEqual(["load", "pageshow"]);
      await listeners.load();
      await settle();
      expect(posted).toEqual([
        [
          "/__demo/report",
          {
            page: `${base}/__demo/permission/${what}`,
            top: true,
            ask: what === "nothing" ? null : what,
            outcome,
          },
        ],
      ]);
    });

    it("asks for notifications at the first click and shows one when granted", async () => {
      const shown = [];
      class Notification {
        constructor(title, options) {
          shown.push([title, options.body]);
        }
        static requestPermission = async () => "granted";
      }
      const { listeners, posted } = await ask("notification", { Notification });
      expect(Object.keys(listeners)).toEqual(["click", "pageshow"]);
      await listeners.click();
      await settle();
      expect(posted[0][1].outcome).toBe("granted");
      expect(shown).toEqual([["Demo bildirimi", "izin verildi"]]);
    });

    const clipboard = (read) => ({ navigator: { clipboard: { readText: read } } });
    it.each([
      ["clipboard", "click", clipboard(async () => "pano"), "granted pano"],
      ["clipboard", "click", clipboard(async () => Promise.reject(denied)), "denied"],
      ["clipboard", "click", clipboard(async () => Promise.reject(missing)), "error NotFoundError"],
      ["press", "mousedown", media(null), "granted"],
      ["press", "mousedown", media(denied), "denied"],
    ])("asks for %s at each %s and reports the outcome", async (what, event, browser, outcome) => {
      const { listeners, posted } = await ask(what, browser);
      expect(Object.keys(listeners)).toEqual([event, "pageshow"]);
      await listeners[event]();
      await listeners[event]();
      await settle();
      expect(posted.map(([url, report]) => [url, report.ask, report.outcome])).toEqual([
        ["/__demo/report", what, outcome],
        ["/__demo/report", what, outcome],
      ]);
    });

    it("tells when it comes back from the back-forward cache, and only then", async () => {
      const { listeners, posted } = await ask("microphone", media(null));
      listeners.pageshow({ persisted: false });
      expect(posted).toEqual([]);
      listeners.pageshow({ persisted: true });
      expect(posted).toEqual([
        [
          "/__demo/report",
          { page: `${base}/__demo/permission/microphone`, top: true, restored: true },
        ],
      ]);
    });

    it("pairs the page with a frame of another port (or its own) that asks the same", async () => {
      const port = new URL(other).port;
      const html = await (await fetch(`${base}/__demo/permission-pair/${port}/clipboard`)).text();
      expect(html).toContain(
        `<iframe id="frame" src="http://127.0.0.1:${port}/__demo/permission/clipboard"`,
      );
      expect(html).toContain('var ask = "clipboard";');
    });

    it("frames the page of another port", async () => {
      const port = new URL(other).port;
      const html = await (
        await fetch(`${base}/__demo/permission-frame/${port}/geolocation`)
      ).text();
      expect(html).toContain(
        JSON.stringify(`http://127.0.0.1:${port}/__demo/permission/geolocation`),
      );
    });
  });

  // The long page of the browser keys: the word the find tests look for stands where they expect
  // it, and nowhere else the find bar could reach.
  describe("long page", () => {
    it.each([
      ["", 1],
      ["?n=3", 3],
      ["?n=0", 1],
      ["?n=x", 1],
    ])("numbers itself from %j", async (query, n) => {
      const html = await (await fetch(`${base}/__demo/browse${query}`)).text();
      expect(html).toContain(`<title>Orvan uzun sayfa ${n}</title>`);
      expect(html).toContain(`var n = ${n};`);
    });

    it("holds the word only in its paragraphs", async () => {
      const html = await (await fetch(`${base}/__demo/browse`)).text();
      const body = html.slice(0, html.indexOf("<script>"));
      const at = [...body.matchAll(/<p id="p(\d+)">[^<]*needle[^<]*<\/p>/gi)].map((m) =>
        Number(m[1]),
      );
      expect(at).toEqual(FIND_WORD_AT);
      expect(body.match(/needle/gi)).toHaveLength(FIND_WORD_AT.length);
      expect(body).toContain('<pre id="out" hidden>');
    });
  });

  // The page that tries to take its window elsewhere, run against stand-ins
  // that record where it went.
  describe("leaving page", () => {
    const target = "orvan-app://app/index.html";

    async function visit(how, { returning = false } = {}) {
      const href = `${base}/__demo/navigate?how=${how}&to=${encodeURIComponent(target)}`;
      const html = await (await fetch(href)).text();
      const script = html.match(/<script>([\s\S]*?)<\/script>/)[1];
      const posted = [];
      const went = [];
      const timers = [];
      const listeners = {};
      const storage = new Map(returning ? [["orvan_demo_left", "1"]] : []);
      const link = { href: "#", click: () => went.push(["link", link.href]) };
      const context = vm.createContext({
        window: {
          addEventListener: (type, fn) => (listeners[type] = fn),
          open: (url, name) => went.push(["open", url, name]),
        },
        location: { href, assign: (url) => went.push(["assign", url]) },
        document: { getElementById: (id) => (id === "link" ? link : { textContent: "" }) },
        sessionStorage: {
          getItem: (key) => storage.get(key) ?? null,
          setItem: (key, value) => storage.set(key, String(value)),
        },
        fetch: async (url, init) => posted.push([url, JSON.parse(init.body)]),
        setTimeout: (fn, ms) => timers.push([fn, ms]),
        JSON,
        Math,
      });
      vm.runInContext(script, context);
      listeners.load();
      await new Promise((resolve) => setImmediate(resolve));
      return { href, posted, went, timers, storage };
    }

    it.each([
      ["assign", ["assign", target]],
      ["link", ["link", target]],
      ["open", ["open", target, "_self"]],
    ])("first visit: reports, leaves by %s once, and reports again later", async (how, way) => {
      const { href, posted, went, timers, storage } = await visit(how);
      expect(went).toEqual([way]);
      expect(storage.get("orvan_demo_left")).toBe("1");
      expect(timers.map(([, ms]) => ms)).toEqual([STAY_MS]);
      timers[0][0]();
      expect(posted.map(([url]) => url)).toEqual(["/__demo/report", "/__demo/report"]);
      const [loaded, stayed] = posted.map(([, body]) => body);
      expect(loaded).toEqual({ phase: "loaded", instance: expect.any(String), how, page: href });
      expect(stayed).toEqual({ ...loaded, phase: "stayed" });
    });

    it("a later visit in the same tab reports its return and stays put", async () => {
      const { posted, went, timers } = await visit("assign", { returning: true });
      expect(went).toEqual([]);
      expect(posted.map(([, body]) => body.phase)).toEqual(["returned"]);
      expect(timers).toHaveLength(1);
    });
  });
});
