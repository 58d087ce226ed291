// Start page logic: find a reachable Orvan service and hand the window over to it.
// Everything the page touches (host, network, DOM, location) is passed in.

/* global __ORVAN_DEFAULT_SERVER_URL__ */
export const DEFAULT_SERVER_URL = __ORVAN_DEFAULT_SERVER_URL__;
export const LOCAL_SERVER_URL = "http://127.0.0.1:48160/";

import { certificateLines, showLines } from "./failure_text.js";
import { createRetrier, waitText } from "./retry.js";

export const CLOUD_LIMIT_MS = 6000;
export const LOCAL_LIMIT_MS = 2500;
// A hand-over that has not brought a page after this long has failed: the server took the
// connection and never answered, or the window was led nowhere.
export const HANDOVER_LIMIT_MS = 20000;

const FALLBACK_SETTINGS = {
  server_url: DEFAULT_SERVER_URL,
  fallback_local: true,
};

// A base address ("…/") is probed on its health endpoint; a page address as is.
export function probeUrl(address) {
  return address.endsWith("/") ? address + "api/health" : address;
}

// Reachable means the request got any answer at all: status codes and opaque
// no-cors responses count, only a network failure or the time limit do not.
export async function probe(address, limitMs = CLOUD_LIMIT_MS, fetchImpl = globalThis.fetch) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), limitMs);
  try {
    await fetchImpl(probeUrl(address), {
      mode: "no-cors",
      cache: "no-store",
      signal: controller.signal,
    });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

// "host[:port]" of an absolute URL, or null when the text is not one.
export function hostOf(address) {
  try {
    return new URL(address).host;
  } catch {
    return null;
  }
}

export async function loadSettings(invoke) {
  let settings;
  try {
    settings = await invoke("get_settings");
  } catch {
    return { ...FALLBACK_SETTINGS };
  }
  if (!settings || typeof settings !== "object") return { ...FALLBACK_SETTINGS };
  return {
    server_url: settings.server_url,
    fallback_local: settings.fallback_local,
  };
}

// The few DOM changes the connect sequence makes.
export function createView(doc) {
  const $ = (id) => doc.getElementById(id);
  // The failure block in place of the spinner, saying `message`.
  const fail = (message) => {
    $("spinner").hidden = true;
    $("status").textContent = "";
    $("failMsg").textContent = message;
    $("details").replaceChildren();
    $("next").textContent = "";
    $("fail").hidden = false;
  };
  return {
    connecting(host) {
      $("status").textContent = `Bağlanıyor… (${host})`;
      $("fail").hidden = true;
      $("spinner").hidden = false;
    },
    switchingToLocal() {
      $("status").textContent = "Bulut erişilemedi — yerel sunucuya geçiliyor…";
    },
    failed(what) {
      fail(`Sunucuya ulaşılamadı: ${what}`);
    },
    // The server's certificate was why: what is wrong with it, as the shell found it.
    insecure(what, problem) {
      $("failMsg").textContent = `Bağlantı güvenli değil: ${what}`;
      showLines($("details"), certificateLines(problem));
    },
    // A loopback address answered, but from a server that is not the user's own.
    notOwn(what, owner) {
      fail(
        owner === "foreign"
          ? `Yerel sunucu başka bir kullanıcıya ait: ${what}`
          : `Yerel sunucunun sahibi bulunamadı: ${what}`,
      );
    },
    // The hand-over reached no page in time.
    noPage(what) {
      fail(`Sunucu yanıt vermedi: ${what}`);
    },
    waiting(ms) {
      $("next").textContent = waitText(ms);
    },
  };
}

// Whether the address is on this machine: any local user may listen there, so the shell is
// asked whose server it is before the window goes to it.
export function isLoopback(address) {
  try {
    return ["127.0.0.1", "localhost", "[::1]"].includes(new URL(address).hostname);
  } catch {
    return false;
  }
}

// The shell's answer about the server at a loopback address: "own", "foreign" or "unknown"
// (an unanswered question counts as unknown).
export async function loopbackOwner(invoke, address) {
  try {
    const owner = await invoke("loopback_owner", { address });
    return owner === null ? "own" : owner;
  } catch {
    return "unknown";
  }
}

// Returns connect(). A connect asked for while one runs joins the running one:
// two sequences racing for location.replace would be worse than a lost click.
export function createConnector({ invoke, probe: check = probe, view, navigate }) {
  let running = null;

  async function run() {
    const settings = await loadSettings(invoke);
    const address =
      typeof settings.server_url === "string" && settings.server_url !== ""
        ? settings.server_url
        : DEFAULT_SERVER_URL;
    const host = hostOf(address);
    if (host === null) {
      view.failed(address);
      return "failed";
    }
    // The window goes to a loopback server only when it is the user's own.
    const handOver = async (to, result) => {
      if (isLoopback(to)) {
        const owner = await loopbackOwner(invoke, to);
        if (owner !== "own") {
          view.notOwn(hostOf(to), owner);
          return "failed";
        }
      }
      navigate(to);
      return result;
    };
    view.connecting(host);
    if (await check(address, CLOUD_LIMIT_MS)) return handOver(address, "server");
    if (settings.fallback_local === true && address !== LOCAL_SERVER_URL) {
      if (await check(LOCAL_SERVER_URL, LOCAL_LIMIT_MS)) {
        view.switchingToLocal();
        return handOver(LOCAL_SERVER_URL, "local");
      }
    }
    view.failed(host, address);
    return "failed";
  }

  return function connect() {
    running ??= run().finally(() => {
      running = null;
    });
    return running;
  };
}

export function isSettingsShortcut(event) {
  return (event.ctrlKey || event.metaKey) && event.key === ",";
}

// Wires the page: buttons, the settings shortcut, then the first connect. A failed connect is
// tried again by itself (sooner when the shell says the network is back), and a hand-over that
// brings no page within HANDOVER_LIMIT_MS fails too.
export function start(
  doc,
  {
    invoke,
    fetch: fetchImpl = globalThis.fetch,
    navigate,
    onNetworkBack = () => {},
    timers = globalThis,
  },
) {
  const shown = createView(doc);
  // The log hears of a failure once, not at every try of a long outage.
  let logged = null;
  const log = (text) => {
    if (logged === text) return;
    logged = text;
    invoke("log_event", { msg: `başlangıç: ${text}` }).catch(() => {});
  };
  const view = {
    ...shown,
    failed(what, address) {
      shown.failed(what);
      log(`sunucuya ulaşılamadı: ${what}`);
      // A probe cannot tell a refused certificate from a server that is not there: the shell
      // can, and logs it.
      if (typeof address === "string" && address.startsWith("https:")) {
        invoke("connection_problem", { address })
          .then((problem) => {
            if (problem && typeof problem === "object") shown.insecure(what, problem);
          })
          .catch(() => {});
      }
    },
    noPage(what) {
      shown.noPage(what);
      log(`sunucu yanıt vermedi: ${what}`);
    },
  };
  let handover = null;
  let retrier = null;
  const connect = createConnector({
    invoke,
    probe: (address, limitMs) => probe(address, limitMs, fetchImpl),
    view,
    navigate: (address) => {
      retrier?.stop();
      timers.clearTimeout(handover);
      // The page ends with the hand-over: this fires only when no page came.
      handover = timers.setTimeout(() => {
        view.noPage(hostOf(address) ?? address);
        retrier.start();
      }, HANDOVER_LIMIT_MS);
      navigate(address);
    },
  });
  retrier = createRetrier({
    attempt: async () => (await connect()) !== "failed",
    onWait: (ms) => view.waiting(ms),
    timers,
  });
  const connectOrWait = () =>
    connect().then((result) => {
      if (result === "failed") retrier.start();
      return result;
    });
  onNetworkBack(() => retrier.now());
  const openSettings = () => {
    invoke("open_settings").catch(() => {});
  };
  doc.getElementById("retry").addEventListener("click", () => connectOrWait());
  doc.getElementById("settings").addEventListener("click", openSettings);
  doc.getElementById("gear").addEventListener("click", openSettings);
  doc.addEventListener("keydown", (event) => {
    if (!isSettingsShortcut(event)) return;
    event.preventDefault();
    openSettings();
  });
  return connectOrWait();
}
