// Quick palette: one question at a time to the agent fleet, through the main window's page.
// The host shows, hides and focuses the window; this page renders answers, fits the window
// to its content and reaches the host only through window.__KABUK__.
import "./style.css";
import { host as hostObject, invokeOn } from "./core.js";

export const WIDTH = 720;
export const MIN_HEIGHT = 96;
export const MAX_HEIGHT = 640;
export const BOX_MAX_HEIGHT = 160;
export const FIT_DELAY_MS = 30;
// A question whose answer never comes (the main window navigated away while its page was
// waiting for the service, say) would otherwise block the palette until it is reloaded.
export const ANSWER_LIMIT_MS = 120000;

export const THINKING = "Filo düşünüyor…";
export const NO_ANSWER = "Cevap 2 dakika içinde gelmedi — yeniden sorabilirsin.";
export const BUILDING = "Filo üretime başladı — QA ile teslim edecek.";

// The shortcut as the key cap shows it: "CmdOrCtrl+Shift+Space" reads "Ctrl⇧Space", or
// "⌘⇧Space" on a Mac.
export function keyCap(shortcut, platform = "") {
  const mac = String(platform).toUpperCase().includes("MAC");
  return String(shortcut)
    .replace("CmdOrCtrl", mac ? "⌘" : "Ctrl")
    .replace("Shift", "⇧")
    .replaceAll("+", "");
}

const escapeHtml = (text) =>
  String(text).replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;");

// Light markup of the service's answers. The text is escaped first, so only the elements made
// here can appear.
export function renderMarkup(text) {
  return escapeHtml(text)
    .replace(/```[A-Za-z0-9_+.#-]*\n([\s\S]*?)```/g, "<pre>$1</pre>")
    .replace(/`([^`\n]+)`/g, "<code>$1</code>")
    .replace(/\*\*([^*]+)\*\*/g, "<b>$1</b>")
    .replace(/(^|\n)\s*[-•] ([^\n]*)/g, "<li>$2</li>")
    .replaceAll("\n", "<br>");
}

const messageOf = (err) => (err && err.message ? err.message : String(err));

// Wires the page. `env`: host (the host object), win (the window: focus events, timers,
// __quickFocus), platform (the browser's platform string), clipboard (the browser's).
export function setUp(doc, env = {}) {
  const win = env.win ?? window;
  const kabuk = () => env.host ?? hostObject();
  const timers = { set: win.setTimeout.bind(win), clear: win.clearTimeout.bind(win) };
  const $ = (id) => doc.getElementById(id);
  const box = $("q");
  const out = $("out");
  const ans = $("ans");
  const studio = $("openStudio");
  const status = $("qstate");

  const state = { counter: 0, busy: false, session: null };
  let fitTimer = null;
  let limitTimer = null;

  const invoke = (cmd, args = {}) => invokeOn(kabuk(), cmd, args);
  const log = (msg) => invoke("log_event", { msg: "palet: " + msg }).catch(() => {});
  // Calls whose outcome the page does not use. A refusal (a command this build does not
  // have, say) is logged as an unhandled one would be, and nothing else happens.
  const command = (cmd, args) => {
    invoke(cmd, args).catch((err) => log("reddedildi " + messageOf(err)));
  };

  function fit() {
    if (fitTimer !== null) return;
    fitTimer = timers.set(() => {
      fitTimer = null;
      const card = $("quick");
      const measured = Math.ceil(card.getBoundingClientRect().height) + 24;
      const height = Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, measured));
      try {
        Promise.resolve(kabuk()?.window?.setSize(WIDTH, height)).catch(() => {});
      } catch {
        // a window that cannot be resized keeps its size
      }
    }, FIT_DELAY_MS);
  }

  function growBox() {
    box.style.height = "auto";
    box.style.height = Math.min(box.scrollHeight, BOX_MAX_HEIGHT) + "px";
    fit();
  }

  function showLine(text, className) {
    const line = doc.createElement("div");
    if (className) line.className = className;
    line.textContent = text;
    ans.replaceChildren(line);
  }

  function endBusy() {
    state.busy = false;
    if (limitTimer !== null) timers.clear(limitTimer);
    limitTimer = null;
  }

  function ask() {
    const text = box.value;
    if (!text.trim() || state.busy) return;
    state.busy = true;
    const id = ++state.counter;
    out.hidden = false;
    studio.hidden = true;
    showLine(THINKING, "think");
    status.textContent = "";
    fit();
    limitTimer = timers.set(() => {
      limitTimer = null;
      if (!state.busy || state.counter !== id) return;
      state.busy = false;
      showLine(NO_ANSWER, "err");
      log("cevap gelmedi #" + id);
      fit();
    }, ANSWER_LIMIT_MS);
    invoke("quick_ask", { text, id }).catch((err) => {
      if (state.counter !== id) return;
      endBusy();
      const message = messageOf(err);
      showLine("Gönderilemedi: " + message);
      log("quick_ask hata " + message);
      fit();
    });
  }

  function onReply(payload) {
    if (!payload || typeof payload !== "object" || payload.id !== state.counter) return;
    endBusy();
    if (payload.error !== undefined && payload.error !== null) {
      showLine(String(payload.error), "err");
    } else {
      const reply = payload.reply ? String(payload.reply) : "…";
      ans.innerHTML = renderMarkup(reply);
      if (typeof payload.session === "string" && payload.session) state.session = payload.session;
      if (payload.phase !== undefined && payload.phase !== null && payload.phase !== "chat") {
        studio.hidden = false;
        status.textContent =
          payload.phase === "building" ? BUILDING : "Durum: " + String(payload.phase);
      }
    }
    fit();
  }

  function sendToChat() {
    const text = box.value;
    if (!text.trim()) return;
    command("quick_submit", { text, send: true });
  }

  function setText(text) {
    box.value = String(text);
    box.dispatchEvent(new Event("input"));
  }

  function onPrefill(payload) {
    if (!payload || typeof payload !== "object" || typeof payload.text !== "string") return;
    setText(payload.text);
    box.focus();
    if (payload.ask === true) ask();
  }

  async function copy() {
    const text = ans.innerText ?? ans.textContent;
    try {
      await kabuk().clipboardManager.writeText(text);
      status.textContent = "Kopyalandı ✓";
      return;
    } catch {
      // the browser's clipboard is the second way
    }
    try {
      await (env.clipboard ?? navigator.clipboard).writeText(text);
      status.textContent = "Kopyalandı ✓";
    } catch {
      status.textContent = "Kopyalanamadı";
    }
  }

  const focusBox = () => {
    box.focus();
    box.select();
  };

  // 1. The key cap from the settings.
  invoke("get_settings").then(
    (settings) => {
      if (typeof settings?.quick_shortcut !== "string") return;
      $("hint").querySelector("kbd").textContent = keyCap(
        settings.quick_shortcut,
        env.platform ?? navigator.platform,
      );
    },
    () => {},
  );

  // 2. What the host calls whenever it brings the palette to the front.
  win.__quickFocus = focusBox;

  // 3. Input, keys, buttons and host events.
  box.addEventListener("input", growBox);
  box.addEventListener("keydown", (e) => {
    if (e.isComposing) return;
    if (e.key === "Escape") {
      e.preventDefault();
      command("close_quick");
    } else if (e.key === "Enter" && !e.altKey) {
      e.preventDefault();
      if (e.shiftKey || e.ctrlKey || e.metaKey) sendToChat();
      else ask();
    }
  });
  $("shot").addEventListener("click", () => {
    command("close_quick");
    command("screenshot_to_chat");
  });
  $("openChat").addEventListener("click", () => {
    if (state.session) command("open_quick_session", { session: state.session });
    else sendToChat();
  });
  studio.addEventListener("click", () => {
    command("close_quick");
    command("navigate_main", { path: "/studio" });
  });
  $("copy").addEventListener("click", () => copy());
  // The bar and the logo move the window; presses on the box and the buttons are their own.
  for (const region of doc.querySelectorAll("[data-drag-region]")) {
    region.addEventListener("mousedown", (e) => {
      if (e.button !== 0 || e.target !== region) return;
      e.preventDefault();
      try {
        Promise.resolve(kabuk()?.window?.startDragging()).catch(() => {});
      } catch {
        // a window that cannot be moved stays
      }
    });
  }
  const events = kabuk()?.event;
  if (typeof events?.listen === "function") {
    events.listen("quick-reply", (e) => onReply(e.payload));
    events.listen("quick-prefill", (e) => onPrefill(e.payload));
  }

  // 4. A question that waited for this page. It came from a link, which anything can make
  // the user open: it goes into the box for the user to ask, never by itself.
  invoke("quick_pending").then(
    (text) => {
      if (typeof text !== "string" || text === "") return;
      setText(text);
      box.focus();
    },
    (err) => log("quick_pending hata " + messageOf(err)),
  );

  // 5. Ready.
  log("hazır");
  win.addEventListener("focus", () => box.focus());
  box.focus();
  fit();

  return { state, ask, onReply, onPrefill, fit, log };
}

function run() {
  // Attached first, so that a failure while the page sets itself up is logged too.
  const log = (msg) => {
    const core = hostObject()?.core;
    if (typeof core?.invoke !== "function") return;
    Promise.resolve(core.invoke("log_event", { msg: "palet: " + msg })).catch(() => {});
  };
  window.addEventListener("error", (e) => log("hata " + (e.message || e.error)));
  window.addEventListener("unhandledrejection", (e) => log("reddedildi " + messageOf(e.reason)));
  setUp(document);
}

if (typeof document !== "undefined" && document.getElementById("quick")) {
  document.documentElement.dataset.page = "quick";
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", run, { once: true });
  } else {
    run();
  }
}
