// Orvan page bridge. The shell injects this at document start into every
// top-level page of the main window, after the host object window.__KABUK__,
// and drives it through window.__orvanDesktop.
(() => {
  "use strict";
  // A second injection into the same document must not add listeners or timers.
  if (window.__orvanDesktop) return;

  const isHttp = location.protocol === "http:" || location.protocol === "https:";
  const seen = new Set();
  let primed = false;
  let unread = 0;
  let settings = { notifications: true, badge: true };
  let lastBadge = -1;

  const POLL_MS = 10000;
  const HINT = "Bu ekran görüntüsündeki sorunu incele ve düzelt: ";
  const NOT_CONNECTED = "Orvan sunucusuna bağlı değil — ana pencereden bağlan.";
  const LOGIN_NEEDED = "Giriş gerekli — Orvan penceresinde giriş yap.";
  const TOAST_STYLE = [
    "position:fixed",
    "left:50%",
    "bottom:28px",
    "transform:translateX(-50%)",
    "z-index:2147483647",
    "background:rgba(20,22,28,.96)",
    "color:#fff",
    "padding:10px 16px",
    "border-radius:12px",
    "font:13px -apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif",
    "box-shadow:0 8px 30px rgba(0,0,0,.35)",
    "max-width:70vw",
    "pointer-events:none",
    "opacity:0",
    "transition:opacity .2s",
  ].join(";");

  // Host answers are rejected with plain strings, our own failures with Errors.
  const messageOf = (err) => (err && err.message ? err.message : err);

  function invoke(cmd, args) {
    const host = window.__KABUK__;
    const core = host && host.core;
    if (!core || typeof core.invoke !== "function") return Promise.reject(new Error("kabuk yok"));
    try {
      return Promise.resolve(core.invoke(cmd, args || {}));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  // For the bridge's own calls, whose failures change nothing.
  const fire = (cmd, args) => {
    invoke(cmd, args).catch(() => {});
  };
  const log = (msg) => fire("log_event", { msg });

  const notifier = () => {
    const host = window.__KABUK__;
    return (host && host.notification) || null;
  };

  // --- chat box ---------------------------------------------------------

  function composer() {
    const byId = (id) => document.getElementById(id);
    const input = byId("input");
    const form = byId("form");
    if (input && form) {
      const submit = () => {
        if (typeof form.requestSubmit === "function") form.requestSubmit();
        else form.dispatchEvent(new Event("submit", { cancelable: true }));
      };
      return { kind: "main", input, submit };
    }
    const ci2 = byId("ci2");
    const ci = byId("ci");
    const visible = (el) => !!el && el.offsetParent !== null;
    const target = visible(ci2) ? ci2 : visible(ci) ? ci : ci2 || ci;
    if (!target) return null;
    const submit = () => {
      if (typeof window.send === "function") window.send(target.value);
      else if (byId("send")) byId("send").click();
      else target.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    };
    return { kind: "studio", input: target, submit };
  }

  function fill(c, text, send) {
    const old = c.input.value || "";
    c.input.value = old && !send ? old + (old.endsWith(" ") ? "" : " ") + text : text;
    c.input.dispatchEvent(new Event("input", { bubbles: true }));
    c.input.focus();
    if (send) c.submit();
  }

  const isBlank = (c) => !String(c.input.value || "").trim();

  // A hand-over parked for the main page sends the window to "/" once. When the page that takes
  // it has no chat box either (a login page at "/", say), it waits for the next page load
  // without navigating again, for at most this many loads; then it is dropped.
  const PARKED_LOADS = 5;

  function dropParked(what) {
    log("köprü: bekleyen " + what + " bırakıldı, " + PARKED_LOADS + " sayfada sohbet kutusu yok");
    toast("Sohbet kutusu bulunamadı — bekleyen " + what + " bırakıldı.");
  }

  function prefill(text, send) {
    return handOver(text, send, null);
  }

  // `loads`: null for the host's call; otherwise how many pages have taken the parked text.
  function handOver(text, send, loads) {
    const c = composer();
    if (c) {
      fill(c, text, !!send);
      return true;
    }
    if (loads !== null && loads + 1 >= PARKED_LOADS) {
      dropParked("metin");
      return false;
    }
    // The main page at "/" picks it up in onReady.
    const parked =
      loads === null ? { text, send: !!send } : { text, send: !!send, loads: loads + 1 };
    try {
      sessionStorage.setItem("orvan_prefill", JSON.stringify(parked));
    } catch (_) {}
    if (isHttp && loads === null) location.assign("/");
    return false;
  }

  // --- screenshots ------------------------------------------------------

  function imageFile(dataUrl) {
    const pad = (n) => String(n).padStart(2, "0");
    const now = new Date();
    const name =
      "ekran_" + pad(now.getHours()) + pad(now.getMinutes()) + pad(now.getSeconds()) + ".png";
    const parts = String(dataUrl).split(",");
    const m = /^data:([^;]*)/.exec(parts[0]);
    const type = (m && m[1]) || "image/png";
    const raw = atob(parts[1]);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return new File([bytes], name, { type });
  }

  function attachImage(dataUrl) {
    return attach(dataUrl, null);
  }

  // `loads` as for handOver.
  async function attach(dataUrl, loads) {
    const c = composer();
    const fileInput = document.getElementById("file");
    if (fileInput && c && c.kind === "main") {
      try {
        const list = new DataTransfer();
        list.items.add(imageFile(dataUrl));
        fileInput.files = list.files;
        fileInput.dispatchEvent(new Event("change", { bubbles: true }));
        if (isBlank(c)) fill(c, HINT, false);
        toast("Ekran görüntüsü sohbete eklendi.");
        return true;
      } catch (_) {
        // fall through to the upload
      }
    }

    let session = window.sessionId;
    if (session === undefined || session === null || session === "") {
      try {
        session = localStorage.getItem("spec_session");
      } catch (_) {
        session = null;
      }
    }
    if (isHttp && session && c) {
      try {
        const file = imageFile(dataUrl);
        const query =
          "?session=" + encodeURIComponent(session) + "&name=" + encodeURIComponent(file.name);
        const res = await fetch("/api/upload" + query, {
          method: "POST",
          credentials: "include",
          headers: { "Content-Type": file.type },
          body: file,
        });
        const answer = await res.json();
        if (!answer || answer.ok !== true)
          throw new Error((answer && answer.error) || "yükleme hatası");
        const name = answer.name == null ? file.name : String(answer.name);
        const hint = isBlank(c) ? HINT : "";
        fill(c, hint + "(" + name + " eklendi) ", false);
        toast("Ekran görüntüsü yüklendi: " + name);
        return true;
      } catch (err) {
        toast("Ekran görüntüsü yüklenemedi: " + messageOf(err));
        return false;
      }
    }

    // No chat here: park it for the main page.
    if (loads !== null && loads + 1 >= PARKED_LOADS) {
      dropParked("görüntü");
      return false;
    }
    try {
      sessionStorage.setItem("orvan_pending_image", String(dataUrl));
      if (loads === null) sessionStorage.removeItem("orvan_pending_image_loads");
      else sessionStorage.setItem("orvan_pending_image_loads", String(loads + 1));
    } catch (_) {
      toast("Görüntü çok büyük.");
      return false;
    }
    if (isHttp && loads === null) location.assign("/");
    return false;
  }

  function toast(msg, ms) {
    try {
      let el = document.getElementById("__orvanToast");
      if (!el) {
        el = document.createElement("div");
        el.id = "__orvanToast";
        el.style.cssText = TOAST_STYLE;
        (document.body || document.documentElement).appendChild(el);
      }
      el.textContent = String(msg);
      el.style.opacity = "1";
      // The timer lives on the element so that a newer toast restarts it.
      clearTimeout(el.__orvanHide);
      el.__orvanHide = setTimeout(
        () => {
          el.style.opacity = "0";
        },
        Number(ms) || 3500,
      );
    } catch (_) {}
  }

  // --- quick palette ----------------------------------------------------

  function quickSession() {
    const fresh = () =>
      window.crypto && typeof crypto.randomUUID === "function"
        ? crypto.randomUUID()
        : "q-" + Date.now();
    try {
      const kept = localStorage.getItem("orvan_quick_session");
      if (kept) return kept;
      const id = fresh();
      localStorage.setItem("orvan_quick_session", id);
      return id;
    } catch (_) {
      return "q-" + Date.now();
    }
  }

  async function quickAsk(text, id) {
    let payload;
    try {
      if (!isHttp) {
        payload = { error: NOT_CONNECTED };
      } else {
        const session = quickSession();
        const res = await fetch("/api/chat", {
          method: "POST",
          credentials: "include",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ session_id: session, message: text, ui: "1" }),
        });
        if (res.status === 401) {
          payload = { error: LOGIN_NEEDED, login: true };
          fire("show_main");
        } else {
          const d = (await res.json()) || {};
          payload = {
            reply: d.reply || "",
            phase: d.phase || "chat",
            project: d.project ?? null,
            task: d.task_id ?? null,
            session,
          };
        }
      }
    } catch (err) {
      payload = { error: "Bağlantı hatası: " + messageOf(err) };
    }
    payload.id = id;
    fire("quick_reply", { payload });
  }

  // --- notifications and badge -----------------------------------------

  function pushBadge() {
    const count = unread > 0 ? unread : 0;
    if (count === lastBadge) return;
    lastBadge = count;
    fire("set_badge", { count: count > 0 ? count : null });
  }

  function clearUnread() {
    unread = 0;
    pushBadge();
  }

  async function ensurePerm() {
    const n = notifier();
    if (!n) return false;
    try {
      if (await n.isPermissionGranted()) return true;
      return (await n.requestPermission()) === "granted";
    } catch (_) {
      return false;
    }
  }

  function notify(item) {
    const n = notifier();
    if (!settings.notifications || !n) return;
    try {
      const title = item.project ? "Orvan · " + item.project : "Orvan";
      const body = item.text == null ? "" : String(item.text);
      const options = { title, body };
      // Where a click on it leads: the item's session, else its project's work.
      if (typeof item.session === "string" && item.session) options.session = item.session;
      if (item.project) options.project = String(item.project);
      Promise.resolve(n.sendNotification(options)).catch(() => {});
    } catch (_) {}
  }

  async function poll() {
    try {
      const res = await fetch("/api/notifications", {
        cache: "no-store",
        credentials: "include",
      });
      if (!res.ok) {
        if (!primed) log("bildirim yoklama HTTP " + res.status);
        primed = true;
        return;
      }
      const data = await res.json();
      const items = data && Array.isArray(data.items) ? data.items : [];
      if (!primed) log("bildirim yoklama ok: " + items.length + " öğe");
      const front = document.hasFocus() && document.visibilityState === "visible";
      // No await from here on: overlapping passes must not handle an item twice.
      for (const item of items.slice().reverse()) {
        if (!item || item.id === undefined || item.id === null) continue;
        if (item.id === "" || seen.has(item.id)) continue;
        seen.add(item.id);
        // The first pass only records what was already there.
        if (!primed) continue;
        if (!front) unread++;
        notify(item);
      }
      primed = true;
      pushBadge();
    } catch (_) {}
  }

  // --- start ------------------------------------------------------------

  function onReady() {
    // Hand-overs parked by a page without chat box; prefill goes first so the
    // image sees the text before deciding on the hint.
    try {
      const parked = sessionStorage.getItem("orvan_prefill");
      if (parked !== null) {
        sessionStorage.removeItem("orvan_prefill");
        const p = JSON.parse(parked);
        if (!p || typeof p.text !== "string") throw new Error("prefill");
        const loads = Number.isInteger(p.loads) && p.loads > 0 ? p.loads : 0;
        setTimeout(() => handOver(p.text, p.send, loads), 400);
      }
      const image = sessionStorage.getItem("orvan_pending_image");
      if (image !== null) {
        const count = Number(sessionStorage.getItem("orvan_pending_image_loads"));
        sessionStorage.removeItem("orvan_pending_image");
        sessionStorage.removeItem("orvan_pending_image_loads");
        const loads = Number.isInteger(count) && count > 0 ? count : 0;
        setTimeout(() => attach(image, loads), 600);
      }
    } catch (_) {}

    if (!isHttp) return;
    const c = composer();
    log("köprü hazır " + location.pathname + " composer=" + (c ? c.kind : "yok"));
    invoke("get_settings").then(
      (record) => {
        if (record && typeof record === "object") settings = { ...settings, ...record };
      },
      (err) => log("get_settings hata " + messageOf(err)),
    );
    ensurePerm().then(() => {
      poll();
      setInterval(poll, POLL_MS);
    });
  }

  // A deep link hands its session to the page's own scripts through storage; true when
  // the fragment carried one.
  function takeSession() {
    const m = /[#&]session=([A-Za-z0-9._-]{4,128})/.exec(location.hash);
    if (!m) return false;
    try {
      localStorage.setItem("spec_session", m[1]);
    } catch (_) {}
    try {
      history.replaceState(history.state, "", location.pathname + location.search);
    } catch (_) {}
    return true;
  }

  if (isHttp) {
    takeSession();
    // A session link to the page already shown only changes its fragment: the page's
    // scripts read the session when they load, so load it again as a new visit would.
    window.addEventListener("hashchange", () => {
      if (takeSession()) location.reload();
    });
  }

  window.addEventListener(
    "keydown",
    (e) => {
      if ((e.ctrlKey || e.metaKey) && e.key === ",") {
        e.preventDefault();
        fire("open_settings");
      }
    },
    true,
  );
  window.addEventListener("focus", clearUnread);
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") clearUnread();
  });

  window.__orvanDesktop = Object.freeze({
    prefill,
    attachImage,
    toast,
    quickAsk,
    openSettings: () => invoke("open_settings"),
    screenshot: () => invoke("screenshot_to_chat"),
    quick: () => invoke("open_quick"),
  });

  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", onReady, { once: true });
  else onReady();
})();
