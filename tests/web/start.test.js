import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_SERVER_URL,
  HANDOVER_LIMIT_MS,
  LOCAL_SERVER_URL,
  createConnector,
  createView,
  hostOf,
  probe,
  probeUrl,
  start,
} from "../../web/src/start.js";
import { controllableFetch, loadBody, readRepoFile, settle } from "./page-fixture.js";

const indexHtml = readRepoFile("web", "index.html");
const $ = (id) => document.getElementById(id);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("build-time default address", () => {
  it("comes from ORVAN_DEFAULT_SERVER_URL or the built-in default", () => {
    expect(DEFAULT_SERVER_URL).toBe(
      process.env.ORVAN_DEFAULT_SERVER_URL || "https://orvan.example/desktop",
    );
    expect(LOCAL_SERVER_URL).toBe("http://127.0.0.1:48160/");
  });
});

describe("probeUrl and hostOf", () => {
  it.each([
    ["https://orvan.example/", "https://orvan.example/api/health"],
    ["http://127.0.0.1:48160/", "http://127.0.0.1:48160/api/health"],
    ["https://orvan.example/desktop/", "https://orvan.example/desktop/api/health"],
    ["https://orvan.example/desktop", "https://orvan.example/desktop"],
    ["http://127.0.0.1:48160/studio?x=1", "http://127.0.0.1:48160/studio?x=1"],
  ])("probes %s at %s", (address, url) => {
    expect(probeUrl(address)).toBe(url);
  });

  it.each([
    ["http://127.0.0.1:48160/", "127.0.0.1:48160"],
    ["https://orvan.example/desktop", "orvan.example"],
    ["https://orvan.example:443/", "orvan.example"],
    ["http://[::1]:8080/", "[::1]:8080"],
    ["orvan.example", null],
    ["", null],
  ])("host of %j is %j", (address, host) => {
    expect(hostOf(address)).toBe(host);
  });
});

describe("probe", () => {
  afterEach(() => vi.useRealTimers());

  it("asks once, in no-cors mode, without the cache and with an abort signal", async () => {
    const fetch = vi.fn(async () => new Response(""));
    await probe("https://orvan.example/", 6000, fetch);
    expect(fetch).toHaveBeenCalledOnce();
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe("https://orvan.example/api/health");
    expect(init).toMatchObject({ mode: "no-cors", cache: "no-store" });
    expect(init.signal).toBeInstanceOf(AbortSignal);
  });

  it.each([
    ["200", () => new Response("{}", { status: 200 })],
    ["404", () => new Response("", { status: 404 })],
    ["500", () => new Response("", { status: 500 })],
    ["opaque", () => Response.error()],
  ])("counts a %s answer as reachable", async (_, answer) => {
    expect(await probe("https://orvan.example/", 6000, async () => answer())).toBe(true);
  });

  it.each([
    ["a network error", () => Promise.reject(new TypeError("Failed to fetch"))],
    ["an abort", () => Promise.reject(new DOMException("aborted", "AbortError"))],
    [
      "a thrown error",
      () => {
        throw new Error("boom");
      },
    ],
  ])("counts %s as unreachable", async (_, fail) => {
    expect(await probe("https://orvan.example/", 6000, fail)).toBe(false);
  });

  it.each([6000, 2500])("gives up after exactly %i ms and aborts the request", async (limit) => {
    vi.useFakeTimers();
    const { fetch, calls } = controllableFetch();
    const result = settle(probe("https://orvan.example/", limit, fetch));
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(result.done).toBe(false);
    expect(calls[0].init.signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls[0].init.signal.aborted).toBe(true);
    expect(result).toEqual({ done: true, value: false });
  });

  it("uses 6000 ms when no limit is given", async () => {
    vi.useFakeTimers();
    const { fetch } = controllableFetch();
    const result = settle(probe("https://orvan.example/", undefined, fetch));
    await vi.advanceTimersByTimeAsync(5999);
    expect(result.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(result.value).toBe(false);
  });

  it.each([
    ["answered", (call) => call.resolve(new Response(""))],
    ["failed", (call) => call.reject(new TypeError("Failed to fetch"))],
  ])("leaves no timer behind once the request %s", async (_, finish) => {
    vi.useFakeTimers();
    const { fetch, calls } = controllableFetch();
    const pending = probe("https://orvan.example/", 6000, fetch);
    expect(vi.getTimerCount()).toBe(1);
    finish(calls[0]);
    await pending;
    expect(vi.getTimerCount()).toBe(0);
  });
});

// The connect sequence, driven against the real page markup.
describe("connect", () => {
  beforeEach(() => loadBody(document, indexHtml));

  // `owner`: the shell's answer about a loopback server (an Error: the question fails).
  function setup({ settings, reachable = [], owner = "own" }) {
    const invoke = vi.fn(async (cmd, args) => {
      if (cmd === "loopback_owner") {
        expect(Object.keys(args)).toEqual(["address"]);
        if (owner instanceof Error) throw owner.message;
        return owner;
      }
      if (cmd !== "get_settings") throw "unexpected";
      if (settings instanceof Error) throw settings.message;
      return settings;
    });
    const probed = [];
    const during = [];
    const check = vi.fn(async (address, limit) => {
      during.push({ fail: !$("fail").hidden, spinner: !$("spinner").hidden });
      probed.push([address, limit, $("status").textContent]);
      return reachable.includes(address);
    });
    const navigate = vi.fn();
    const connect = createConnector({
      invoke,
      probe: check,
      view: createView(document),
      navigate,
    });
    return { connect, invoke, probed, during, navigate };
  }

  const failShown = () => ({
    spinnerHidden: $("spinner").hidden,
    status: $("status").textContent,
    failHidden: $("fail").hidden,
    failMsg: $("failMsg").textContent,
  });

  it("opens a reachable server without probing the local one", async () => {
    const t = setup({
      settings: { server_url: "https://cloud.example/", fallback_local: true },
      reachable: ["https://cloud.example/"],
    });
    await t.connect();
    expect(t.invoke).toHaveBeenCalledWith("get_settings");
    expect(t.probed).toEqual([["https://cloud.example/", 6000, "Bağlanıyor… (cloud.example)"]]);
    expect(t.navigate.mock.calls).toEqual([["https://cloud.example/"]]);
    expect($("fail").hidden).toBe(true);
  });

  it("falls back to the local server, telling the user, when the cloud is down", async () => {
    const t = setup({
      settings: { server_url: "https://cloud.example/", fallback_local: true },
      reachable: [LOCAL_SERVER_URL],
    });
    t.navigate.mockImplementation(() =>
      expect($("status").textContent).toBe("Bulut erişilemedi — yerel sunucuya geçiliyor…"),
    );
    await t.connect();
    expect(t.probed.map(([a, l]) => [a, l])).toEqual([
      ["https://cloud.example/", 6000],
      [LOCAL_SERVER_URL, 2500],
    ]);
    expect(t.navigate.mock.calls).toEqual([[LOCAL_SERVER_URL]]);
    expect($("status").textContent).toBe("Bulut erişilemedi — yerel sunucuya geçiliyor…");
  });

  const askedOwner = (t) =>
    t.invoke.mock.calls.filter(([cmd]) => cmd === "loopback_owner").map(([, args]) => args.address);

  it.each([
    ["foreign", "Yerel sunucu başka bir kullanıcıya ait: 127.0.0.1:48160"],
    ["unknown", "Yerel sunucunun sahibi bulunamadı: 127.0.0.1:48160"],
    [new Error("komut yok"), "Yerel sunucunun sahibi bulunamadı: 127.0.0.1:48160"],
  ])("does not fall back to a local server the shell calls %s", async (owner, failMsg) => {
    const t = setup({
      settings: { server_url: "https://cloud.example/", fallback_local: true },
      reachable: [LOCAL_SERVER_URL],
      owner,
    });
    expect(await t.connect()).toBe("failed");
    expect(askedOwner(t)).toEqual([LOCAL_SERVER_URL]);
    expect(t.navigate).not.toHaveBeenCalled();
    expect(failShown()).toEqual({ spinnerHidden: true, status: "", failHidden: false, failMsg });
  });

  it.each([
    ["http://localhost:48160/", "foreign", false],
    ["http://[::1]:8787/", "foreign", false],
    ["http://127.0.0.1:8787/studio", "own", true],
    // Not one of the shell's loopback origins: the shell says so, and the window goes there.
    ["http://127.0.0.1:9000/", null, true],
  ])("asks whose server the configured %s is (%j)", async (address, owner, goes) => {
    const t = setup({
      settings: { server_url: address, fallback_local: true },
      reachable: [address, LOCAL_SERVER_URL],
      owner,
    });
    expect(await t.connect()).toBe(goes ? "server" : "failed");
    expect(askedOwner(t)).toEqual([address]);
    expect(t.navigate.mock.calls).toEqual(goes ? [[address]] : []);
  });

  it("asks nothing about a server that is not on this machine", async () => {
    const t = setup({
      settings: { server_url: "https://127.0.0.1.example/", fallback_local: true },
      reachable: ["https://127.0.0.1.example/"],
      owner: "foreign",
    });
    expect(await t.connect()).toBe("server");
    expect(askedOwner(t)).toEqual([]);
  });

  it("shows the failure after both servers are down", async () => {
    const t = setup({
      settings: {
        server_url: "https://cloud.example:8443/x",
        fallback_local: true,
      },
    });
    await t.connect();
    expect(t.probed).toHaveLength(2);
    expect(t.navigate).not.toHaveBeenCalled();
    expect(failShown()).toEqual({
      spinnerHidden: true,
      status: "",
      failHidden: false,
      failMsg: "Sunucuya ulaşılamadı: cloud.example:8443",
    });
  });

  it("probes only once when the server is the local address itself", async () => {
    const t = setup({
      settings: { server_url: LOCAL_SERVER_URL, fallback_local: true },
    });
    await t.connect();
    expect(t.probed).toEqual([[LOCAL_SERVER_URL, 6000, "Bağlanıyor… (127.0.0.1:48160)"]]);
    expect(t.navigate).not.toHaveBeenCalled();
    expect(failShown().failMsg).toBe("Sunucuya ulaşılamadı: 127.0.0.1:48160");
  });

  it("still probes the local server for a differently written local address", async () => {
    const t = setup({
      settings: { server_url: "http://127.0.0.1:48160", fallback_local: true },
    });
    await t.connect();
    expect(t.probed.map(([a]) => a)).toEqual(["http://127.0.0.1:48160", LOCAL_SERVER_URL]);
  });

  it.each([false, undefined, "true", 1])(
    "does not fall back when fallback_local is %j",
    async (fallback) => {
      const t = setup({
        settings: {
          server_url: "https://cloud.example/",
          fallback_local: fallback,
        },
      });
      await t.connect();
      expect(t.probed.map(([a]) => a)).toEqual(["https://cloud.example/"]);
      expect(failShown().failHidden).toBe(false);
    },
  );

  it.each([
    ["get_settings fails", new Error("komut yok")],
    ["get_settings answers null", null],
  ])("uses the default address with fallback when %s", async (_, settings) => {
    const t = setup({ settings, reachable: [LOCAL_SERVER_URL] });
    await t.connect();
    expect(t.probed.map(([a, l]) => [a, l])).toEqual([
      [DEFAULT_SERVER_URL, 6000],
      [LOCAL_SERVER_URL, 2500],
    ]);
    expect(t.probed[0][2]).toBe(`Bağlanıyor… (${new URL(DEFAULT_SERVER_URL).host})`);
    expect(t.navigate.mock.calls).toEqual([[LOCAL_SERVER_URL]]);
  });

  it.each([[""], [undefined], [null]])(
    "uses the default address when server_url is %j, keeping fallback_local",
    async (serverUrl) => {
      const t = setup({
        settings: { server_url: serverUrl, fallback_local: false },
      });
      await t.connect();
      expect(t.probed.map(([a]) => a)).toEqual([DEFAULT_SERVER_URL]);
    },
  );

  it("shows a hand-edited address that is not a URL instead of probing it", async () => {
    const t = setup({
      settings: { server_url: "orvan.example/desktop", fallback_local: true },
    });
    await t.connect();
    expect(t.probed).toEqual([]);
    expect(failShown()).toEqual({
      spinnerHidden: true,
      status: "",
      failHidden: false,
      failMsg: "Sunucuya ulaşılamadı: orvan.example/desktop",
    });
  });

  it("hides an earlier failure and shows the spinner again while retrying", async () => {
    const t = setup({
      settings: { server_url: "https://cloud.example/", fallback_local: false },
    });
    await t.connect();
    expect($("fail").hidden).toBe(false);
    t.probed.length = 0;
    await t.connect();
    // What the page showed while the second probe ran.
    expect(t.probed).toEqual([["https://cloud.example/", 6000, "Bağlanıyor… (cloud.example)"]]);
    expect(t.during.at(-1)).toEqual({ fail: false, spinner: true });
  });

  it("joins a connect that is still running instead of starting a second one", async () => {
    let answer;
    const check = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    const navigate = vi.fn();
    const connect = createConnector({
      invoke: async () => ({
        server_url: "https://cloud.example/",
        fallback_local: false,
      }),
      probe: check,
      view: createView(document),
      navigate,
    });
    const first = connect();
    const second = connect();
    expect(second).toBe(first);
    await flush();
    answer(true);
    await Promise.all([first, second]);
    expect(check).toHaveBeenCalledOnce();
    expect(navigate).toHaveBeenCalledOnce();
    // Once finished, a new connect runs again.
    check.mockResolvedValue(false);
    await connect();
    expect(check).toHaveBeenCalledTimes(2);
  });
});

// The wired page: buttons, shortcut and timing through the real probe.
describe("start", () => {
  beforeEach(() => loadBody(document, indexHtml));
  afterEach(() => vi.useRealTimers());

  function host(settings) {
    return vi.fn(async (cmd) => {
      if (cmd === "get_settings") return settings;
      if (cmd === "open_settings") throw "pencere açılamadı";
      throw "bilinmeyen komut";
    });
  }

  it("gives the cloud 6000 ms and the local server 2500 ms before failing", async () => {
    vi.useFakeTimers();
    const invoke = host({
      server_url: "https://cloud.example/",
      fallback_local: true,
    });
    const { fetch, calls } = controllableFetch();
    const navigate = vi.fn();
    const done = settle(start(document, { invoke, fetch, navigate }));
    await vi.advanceTimersByTimeAsync(5999);
    expect(calls.map((c) => c.url)).toEqual(["https://cloud.example/api/health"]);
    expect($("status").textContent).toBe("Bağlanıyor… (cloud.example)");
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((c) => c.url)).toEqual([
      "https://cloud.example/api/health",
      "http://127.0.0.1:48160/api/health",
    ]);
    await vi.advanceTimersByTimeAsync(2499);
    expect(done.done).toBe(false);
    expect($("fail").hidden).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(done.done).toBe(true);
    expect($("fail").hidden).toBe(false);
    expect($("failMsg").textContent).toBe("Sunucuya ulaşılamadı: cloud.example");
    expect(navigate).not.toHaveBeenCalled();
  });

  it("connects again on Yeniden dene, and ignores the click while connecting", async () => {
    const invoke = host({
      server_url: "https://cloud.example/",
      fallback_local: false,
    });
    const { fetch, calls } = controllableFetch();
    const navigate = vi.fn();
    const first = start(document, { invoke, fetch, navigate });
    await flush();
    $("retry").click();
    await flush();
    expect(calls).toHaveLength(1);
    calls[0].reject(new TypeError("Failed to fetch"));
    await first;
    expect($("fail").hidden).toBe(false);

    $("retry").click();
    await flush();
    expect(calls).toHaveLength(2);
    expect($("fail").hidden).toBe(true);
    calls[1].resolve(new Response("", { status: 503 }));
    await flush();
    expect(navigate.mock.calls).toEqual([["https://cloud.example/"]]);
  });

  it.each(["settings", "gear"])("opens the settings from #%s, ignoring a failure", async (id) => {
    const invoke = host({
      server_url: "https://cloud.example/",
      fallback_local: false,
    });
    start(document, {
      invoke,
      fetch: async () => new Response(""),
      navigate: () => {},
    });
    $(id).click();
    await flush();
    expect(invoke.mock.calls.filter(([cmd]) => cmd === "open_settings")).toEqual([
      ["open_settings"],
    ]);
  });

  it.each([
    ["Ctrl+,", { key: ",", ctrlKey: true }, true],
    ["Meta+,", { key: ",", metaKey: true }, true],
    [",", { key: "," }, false],
    ["Ctrl+.", { key: ".", ctrlKey: true }, false],
    ["Alt+,", { key: ",", altKey: true }, false],
  ])("%s opens the settings: %s", async (_, keys, opens) => {
    const invoke = host({
      server_url: "https://cloud.example/",
      fallback_local: false,
    });
    start(document, {
      invoke,
      fetch: async () => new Response(""),
      navigate: () => {},
    });
    const event = new KeyboardEvent("keydown", {
      ...keys,
      bubbles: true,
      cancelable: true,
    });
    document.body.dispatchEvent(event);
    await flush();
    expect(invoke.mock.calls.some(([cmd]) => cmd === "open_settings")).toBe(opens);
    expect(event.defaultPrevented).toBe(opens);
  });
});

describe("start, by itself", () => {
  beforeEach(() => loadBody(document, indexHtml));
  afterEach(() => vi.useRealTimers());

  const settingsOf = (settings) =>
    vi.fn(async (cmd) => {
      if (cmd === "get_settings") return settings;
      throw "bilinmeyen komut";
    });

  it("tries again after a failure, sooner when the network is back, and hands over", async () => {
    vi.useFakeTimers();
    let up = false;
    const fetch = vi.fn(async () => {
      if (!up) throw new TypeError("Failed to fetch");
      return new Response("");
    });
    const navigate = vi.fn();
    let networkBack = null;
    const invoke = settingsOf({ server_url: "https://cloud.example/", fallback_local: false });
    await start(document, {
      invoke,
      fetch,
      navigate,
      onNetworkBack: (again) => (networkBack = again),
    });
    expect($("failMsg").textContent).toBe("Sunucuya ulaşılamadı: cloud.example");
    expect($("next").textContent).toBe("3 saniye sonra kendiliğinden yeniden denenecek.");
    await vi.advanceTimersByTimeAsync(3000);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(invoke.mock.calls.filter(([cmd]) => cmd === "log_event")).toEqual([
      ["log_event", { msg: "başlangıç: sunucuya ulaşılamadı: cloud.example" }],
    ]);
    expect($("next").textContent).toBe("6 saniye sonra kendiliğinden yeniden denenecek.");
    up = true;
    networkBack();
    await vi.advanceTimersByTimeAsync(0);
    expect(navigate.mock.calls).toEqual([["https://cloud.example/"]]);
  });

  it("fails a hand-over that brings no page in time, and tries it again", async () => {
    vi.useFakeTimers();
    const navigate = vi.fn();
    const invoke = settingsOf({ server_url: "https://cloud.example/", fallback_local: false });
    await start(document, {
      invoke,
      fetch: async () => new Response(""),
      navigate,
    });
    expect(navigate).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(HANDOVER_LIMIT_MS - 1);
    expect($("fail").hidden).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect($("fail").hidden).toBe(false);
    expect($("failMsg").textContent).toBe("Sunucu yanıt vermedi: cloud.example");
    await vi.advanceTimersByTimeAsync(3000);
    expect(navigate).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(HANDOVER_LIMIT_MS);
    expect(invoke.mock.calls.filter(([cmd]) => cmd === "log_event")).toEqual([
      ["log_event", { msg: "başlangıç: sunucu yanıt vermedi: cloud.example" }],
    ]);
  });
});

describe("start, a refused certificate", () => {
  beforeEach(() => loadBody(document, indexHtml));

  it("asks the shell why an https server did not answer and shows the certificate's faults", async () => {
    const invoke = vi.fn(async (cmd, args) => {
      if (cmd === "get_settings")
        return { server_url: "https://kurum.example/", fallback_local: false };
      if (cmd === "connection_problem") {
        expect(args).toEqual({ address: "https://kurum.example/" });
        return {
          ana: "kurum.example",
          konu: "CN=x",
          veren: "CN=x",
          baslangic: 0,
          bitis: 0,
          sorun: "suresi-dolmus",
        };
      }
      return null;
    });
    await start(document, {
      invoke,
      fetch: async () => Promise.reject(new TypeError("Failed to fetch")),
      navigate: vi.fn(),
      timers: { setTimeout: () => 0, clearTimeout: () => {} },
    });
    await flush();
    expect($("failMsg").textContent).toBe("Bağlantı güvenli değil: kurum.example");
    expect([...$("details").children].map((p) => p.textContent)).toEqual([
      "Sertifikanın süresi dolmuş.",
      "Sunucu: kurum.example",
      "Sertifika: CN=x",
      "Veren: CN=x",
    ]);
  });

  it("does not ask for a plain http server", async () => {
    const invoke = vi.fn(async (cmd) =>
      cmd === "get_settings"
        ? { server_url: "http://kurum.example/", fallback_local: false }
        : null,
    );
    await start(document, {
      invoke,
      fetch: async () => Promise.reject(new TypeError("Failed to fetch")),
      navigate: vi.fn(),
      timers: { setTimeout: () => 0, clearTimeout: () => {} },
    });
    await flush();
    expect(invoke.mock.calls.map(([cmd]) => cmd)).not.toContain("connection_problem");
    expect($("failMsg").textContent).toBe("Sunucuya ulaşılamadı: kurum.example");
  });
});
