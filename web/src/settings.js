// Settings page: the form over the Settings record, shortcut capture, start at login, the
// update check, the permissions' reset and the sign-out that deletes the site data. It keeps no
// state beyond its controls and reaches the host only through window.__KABUK__.
import "./style.css";
import { host as hostObject, invokeOn } from "./core.js";

/* global __ORVAN_DEFAULT_SERVER_URL__, __ORVAN_API_ORIGIN__ */
export const DEFAULT_SERVER_URL = __ORVAN_DEFAULT_SERVER_URL__;
export const PRESETS = {
  desktop: DEFAULT_SERVER_URL,
  api: __ORVAN_API_ORIGIN__,
  local: "http://127.0.0.1:48160/",
};

export const SAVED = "Kaydedildi ✓";
export const CLEARED = "Oturum kapatıldı, site verileri silindi.";
export const SAVED_SHOWN_MS = 2500;

const BOOLEANS = ["fallback_local", "notifications", "badge", "auto_update", "close_to_tray"];
const SHORTCUTS = ["toggle_shortcut", "quick_shortcut", "screenshot_shortcut"];
const MODIFIER_KEYS = new Set(["Meta", "Control", "Shift", "Alt"]);
const SHORTCUT_LABELS = {
  toggle_shortcut: "Pencereyi getir/gizle",
  quick_shortcut: "Hızlı Sor",
  screenshot_shortcut: "Ekran görüntüsü → sohbet",
};
export const DESKTOP_KEYS_NOTE =
  "Bu masaüstünde kısayolları masaüstü atar; tuşları masaüstünün kısayol ayarlarından değiştirebilirsiniz.";
export const NO_SHORTCUTS_NOTE =
  "Bu masaüstü uygulamalara genel kısayol sunmuyor. Masaüstünün klavye ayarlarında her eylem için şu komutu bir kısayola bağlayın:";
export const GNOME_ADD = "GNOME kısayollarına ekle";
export const GNOME_REMOVE = "GNOME kısayollarını kaldır";
export const GNOME_LEFT_NOTE =
  "GNOME kısayollarına eklenen eylemler bu oturumda gerekmiyor; iki kez çalışmasınlar diye kaldırabilirsiniz.";
export const GNOME_NOTE =
  "Ya da bu eylemleri tek tıkla GNOME'un klavye kısayollarına ekleyin; ayarlardaki tuşlar kullanılır ve kaydettiğinizde güncellenir.";
// While the desktop has not answered, it is asked again this often, this many times.
export const STATUS_RETRY_MS = 1000;
const STATUS_RETRIES = 30;

const messageOf = (err) => (err && err.message ? err.message : String(err));

// The field's new text for a key press in a shortcut field: `current` when the press names no
// combination (a lone key, a lone modifier).
export function shortcutFromKey(e, current) {
  if (e.key === "Backspace" || e.key === "Delete") return "";
  const parts = [];
  if (e.ctrlKey || e.metaKey) parts.push("CmdOrCtrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  if (MODIFIER_KEYS.has(e.key)) return current;
  let key = e.key;
  if (key === " ") key = "Space";
  // "+" joins the names, so the key itself is written by name.
  else if (key === "+") key = "Plus";
  else if ([...key].length === 1) key = key.toUpperCase();
  else if (key.startsWith("Arrow")) key = key.slice("Arrow".length);
  if (parts.length === 0) return current;
  parts.push(key);
  return parts.join("+");
}

// Ctrl/Cmd+S alone; with Shift or Alt it is a combination being recorded.
const isSaveKey = (e) =>
  (e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && String(e.key).toLowerCase() === "s";

// Wires the page. `env`: host (the host object; default window.__KABUK__), win (timers).
// Answers `loaded`, the promise of the first load, and `stop`, which detaches the page-wide
// key handler.
export function setUp(doc, env = {}) {
  const win = env.win ?? window;
  const kabuk = () => env.host ?? hostObject();
  const $ = (id) => doc.getElementById(id);
  const saved = $("saved");
  const updMsg = $("updMsg");
  const serverUrl = $("server_url");
  let savedTimer = null;
  const detach = new AbortController();

  const invoke = (cmd, args = {}) => invokeOn(kabuk(), cmd, args);
  const log = (msg) => invoke("log_event", { msg: "ayarlar: " + msg }).catch(() => {});
  // The launch-at-login member, when this host has one.
  const autostart = () => {
    const member = kabuk()?.autostart;
    return member && typeof member.isEnabled === "function" ? member : null;
  };

  function showSaved(text) {
    if (savedTimer !== null) win.clearTimeout(savedTimer);
    savedTimer = null;
    saved.textContent = text;
  }

  function fill(settings) {
    const record = settings && typeof settings === "object" ? settings : {};
    serverUrl.value = typeof record.server_url === "string" ? record.server_url : "";
    for (const id of BOOLEANS) $(id).checked = record[id] === true;
    for (const id of SHORTCUTS) $(id).value = typeof record[id] === "string" ? record[id] : "";
  }

  function record() {
    return {
      server_url: serverUrl.value.trim() || DEFAULT_SERVER_URL,
      fallback_local: $("fallback_local").checked,
      notifications: $("notifications").checked,
      badge: $("badge").checked,
      toggle_shortcut: $("toggle_shortcut").value,
      quick_shortcut: $("quick_shortcut").value,
      screenshot_shortcut: $("screenshot_shortcut").value,
      auto_update: $("auto_update").checked,
      close_to_tray: $("close_to_tray").checked,
    };
  }

  // Without a panel showing the icon, closing cannot leave the window in the tray.
  async function showTrayNote() {
    let shown = true;
    try {
      shown = (await invoke("tray_shown")) !== false;
    } catch {
      // an older host: nothing to say
    }
    if ($("trayNote").hidden === shown) return;
    $("trayNote").hidden = shown;
    if (!shown) log("simgeyi gösteren panel yok");
  }

  // Where the desktop, not the shell, decides the keys (or none can be had), the page says so
  // beside the fields.
  let statusTimer = null;
  let lastStatusLine = null;
  const logOnce = (line) => {
    if (line === lastStatusLine) return;
    lastStatusLine = line;
    log(line);
  };
  async function showShortcutStatus(retries = STATUS_RETRIES) {
    if (statusTimer !== null) win.clearTimeout(statusTimer);
    statusTimer = null;
    let status = null;
    try {
      status = await invoke("shortcut_status");
    } catch {
      // an older host: the fields say it all
    }
    const service = status && typeof status === "object" ? status.service : null;
    if (service === "pending" && retries > 0) {
      statusTimer = win.setTimeout(() => showShortcutStatus(retries - 1), STATUS_RETRY_MS);
    }
    renderShortcutStatus(status);
  }

  // The keys shown under each field: the desktop's, or those of GNOME's entries we added.
  function keysText(service, status, id) {
    if (service === "desktop") {
      const text = status.keys?.[id];
      if (typeof text !== "string") return null;
      return text ? "Masaüstünde: " + text : "Masaüstü bu eyleme tuş atamadı";
    }
    const gnome = service === "none" ? status.gnome : null;
    if (!gnome || gnome.added !== true) return null;
    const text = gnome.keys?.[id];
    return typeof text === "string" && text ? "GNOME'da: " + text : "GNOME'da tuş yok";
  }

  // The buttons that add GNOME's keybindings (a second press updates them) or take them out;
  // the page then shows what the host answers.
  // `offer`: whether this session may add them (no other shortcut service); elsewhere only
  // entries left from before can be taken out.
  function gnomeControls(gnome, offer = true) {
    const box = doc.createElement("p");
    const message = doc.createElement("span");
    message.className = "gnomeMessage";
    const button = (id, label, command) => {
      const b = doc.createElement("button");
      b.type = "button";
      b.id = id;
      b.textContent = label;
      b.addEventListener("click", async () => {
        b.disabled = true;
        try {
          renderShortcutStatus(await invoke(command));
          // The note is drawn anew: the keyboard stays on this button, or on adding once the
          // entries are gone.
          ($(id) ?? $("gnomeAdd") ?? $("shortcutNote"))?.focus();
        } catch (err) {
          message.textContent = messageOf(err);
          b.disabled = false;
        }
      });
      return b;
    };
    if (offer) {
      box.append(
        doc.createTextNode(GNOME_NOTE + " "),
        button("gnomeAdd", GNOME_ADD, "add_gnome_shortcuts"),
      );
    } else {
      box.append(doc.createTextNode(GNOME_LEFT_NOTE));
    }
    if (gnome.added === true) {
      box.append(
        doc.createTextNode(" "),
        button("gnomeRemove", GNOME_REMOVE, "remove_gnome_shortcuts"),
      );
    }
    box.append(doc.createTextNode(" "), message);
    return box;
  }

  function renderShortcutStatus(status) {
    const service = status && typeof status === "object" ? status.service : null;
    const note = $("shortcutNote");
    for (const id of SHORTCUTS) {
      const keys = $(id + "Keys");
      const text = keysText(service, status, id);
      keys.hidden = text === null;
      keys.textContent = text ?? "";
    }
    const leftInGnome = status?.gnome?.added === true && service !== "none";
    if (service === "desktop") {
      note.replaceChildren(doc.createTextNode(DESKTOP_KEYS_NOTE));
      if (leftInGnome) note.append(gnomeControls(status.gnome, false));
      note.hidden = false;
      logOnce(
        "kısayollar masaüstünde: " + SHORTCUTS.map((id) => status.keys?.[id] || "yok").join(", "),
      );
    } else if (service === "none") {
      logOnce("genel kısayol yok");
      const list = doc.createElement("ul");
      for (const id of SHORTCUTS) {
        const command = status.commands?.[id];
        if (typeof command !== "string") continue;
        const item = doc.createElement("li");
        const code = doc.createElement("code");
        code.textContent = command;
        item.append(doc.createTextNode(SHORTCUT_LABELS[id] + ": "), code);
        list.append(item);
      }
      note.replaceChildren(doc.createTextNode(NO_SHORTCUTS_NOTE), list);
      if (status.gnome && typeof status.gnome === "object")
        note.append(gnomeControls(status.gnome));
      note.hidden = false;
    } else if (leftInGnome) {
      note.replaceChildren(gnomeControls(status.gnome, false));
      note.hidden = false;
    } else {
      note.replaceChildren();
      note.hidden = true;
    }
  }

  async function load() {
    log("hazır");
    showTrayNote();
    showShortcutStatus();
    let settings;
    try {
      settings = await invoke("get_settings");
    } catch (err) {
      showSaved("Ayarlar okunamadı: " + messageOf(err));
      return;
    }
    fill(settings);
    try {
      $("ver").textContent = "v" + (await invoke("app_version"));
    } catch {
      // the version line keeps "…"
    }
    const member = autostart();
    if (!member) {
      $("autostart").checked = false;
      return;
    }
    try {
      $("autostart").checked = (await member.isEnabled()) === true;
    } catch {
      // the box stays as it is
    }
  }

  async function save() {
    try {
      const stored = await invoke("set_settings", { settings: record() });
      if (typeof stored?.server_url === "string") serverUrl.value = stored.server_url;
    } catch (err) {
      showSaved("Kaydedilemedi: " + messageOf(err));
      return;
    }
    const member = autostart();
    if (member) {
      try {
        await ($("autostart").checked ? member.enable() : member.disable());
      } catch {
        // start at login is the system's; the settings are stored all the same
      }
    }
    showSaved(SAVED);
    // New keys go to the desktop again: what it made of them.
    showShortcutStatus();
    savedTimer = win.setTimeout(() => {
      savedTimer = null;
      saved.textContent = "";
    }, SAVED_SHOWN_MS);
  }

  async function install(button) {
    button.disabled = true;
    button.textContent = "Kuruluyor…";
    try {
      await invoke("install_update");
    } catch (err) {
      updMsg.textContent = "Kurulamadı: " + messageOf(err);
    }
  }

  async function checkUpdate() {
    updMsg.textContent = "Denetleniyor…";
    let info;
    try {
      info = await invoke("check_update");
    } catch (err) {
      updMsg.textContent = "Denetlenemedi: " + messageOf(err);
      return;
    }
    if (info === null || info === undefined) {
      updMsg.textContent = "Güncel.";
      return;
    }
    const button = doc.createElement("button");
    button.type = "button";
    button.className = "mini";
    button.textContent = "Kur ve yeniden başlat";
    button.addEventListener("click", () => install(button));
    updMsg.replaceChildren(doc.createTextNode("Yeni sürüm " + info.version + " hazır. "), button);
  }

  // The remembered answers to the service's permission requests are forgotten: it asks again.
  async function resetPermissions() {
    const message = $("permsMsg");
    try {
      await invoke("reset_permissions");
      message.textContent = "İzinler sıfırlandı.";
    } catch (err) {
      message.textContent = "Sıfırlanamadı: " + messageOf(err);
    }
  }

  // Signing out of the service and deleting its site data cannot be undone: the question is
  // asked in the page first, with the keyboard on "Vazgeç".
  const clearAsk = $("clearAsk");
  function askToClear() {
    $("clearMsg").textContent = "";
    clearAsk.hidden = false;
    $("clearNo").focus();
  }
  function stopAsking({ refocus = true } = {}) {
    if (clearAsk.hidden) return;
    clearAsk.hidden = true;
    if (refocus) $("clearData").focus();
  }
  async function clearSiteData() {
    stopAsking();
    const button = $("clearData");
    const message = $("clearMsg");
    button.disabled = true;
    message.textContent = "Siliniyor…";
    try {
      await invoke("clear_site_data");
      message.textContent = CLEARED;
    } catch (err) {
      message.textContent = "Silinemedi: " + messageOf(err);
    } finally {
      button.disabled = false;
    }
  }

  function hide() {
    // A question left open would greet the user at the next opening.
    stopAsking({ refocus: false });
    try {
      Promise.resolve(kabuk()?.window?.hide()).catch(() => {});
    } catch {
      // a window that cannot hide stays
    }
  }

  for (const button of doc.querySelectorAll("[data-preset]")) {
    button.addEventListener("click", () => {
      serverUrl.value = PRESETS[button.dataset.preset] ?? serverUrl.value;
    });
  }
  for (const id of SHORTCUTS) {
    const field = $(id);
    field.addEventListener("keydown", (e) => {
      // Tab alone moves on, as everywhere: a field that swallowed it would trap the keyboard.
      if (e.key === "Tab" && !e.ctrlKey && !e.metaKey && !e.altKey) return;
      e.preventDefault();
      field.value = shortcutFromKey(e, field.value);
    });
  }
  // After a key field's own handler: Ctrl+S there is recorded first, then saved.
  doc.addEventListener(
    "keydown",
    (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        hide();
      } else if (isSaveKey(e)) {
        e.preventDefault();
        save();
      }
    },
    { signal: detach.signal },
  );
  // Panels come and go; the window is shown again (and focused) each time it is opened.
  win.addEventListener("focus", () => showTrayNote(), { signal: detach.signal });
  $("save").addEventListener("click", () => save());
  $("checkUpd").addEventListener("click", () => checkUpdate());
  $("resetPerms").addEventListener("click", () => resetPermissions());
  $("clearData").addEventListener("click", () => askToClear());
  $("clearYes").addEventListener("click", () => clearSiteData());
  $("clearNo").addEventListener("click", () => stopAsking());
  serverUrl.placeholder = DEFAULT_SERVER_URL;

  return { loaded: load(), stop: () => detach.abort() };
}

function run() {
  // Attached first, so that a failure while the page sets itself up is logged too.
  window.addEventListener("error", (e) => {
    const core = hostObject()?.core;
    if (typeof core?.invoke !== "function") return;
    const msg = "ayarlar: hata " + (e.message || e.error);
    Promise.resolve(core.invoke("log_event", { msg })).catch(() => {});
  });
  setUp(document);
}

if (typeof document !== "undefined" && document.getElementById("settingsPage")) {
  // Lets the settings page's own style rules be scoped to this page.
  document.documentElement.dataset.page = "settings";
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", run, { once: true });
  } else {
    run();
  }
}
