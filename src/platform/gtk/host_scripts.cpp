/*
 * Supplies two JavaScript programs as string constants that meet only in DOM events on the shared
 * document. The first turns a call into a numbered __kabuk-req event and keeps its promise until a
 * __kabuk-res event brings the same id back. The second picks the request up, posts it through
 * WebKit's message handler and dispatches the answer. DOM events are not queued, so the channel
 * script must be listening before a page calls, or the promise stays pending.
 */
#include "platform/gtk/host_scripts.h"

namespace orvan::gtk {

// Requests, answers and host events cross between the two worlds as DOM events
// whose detail is a JSON string: the DOM is shared, JavaScript objects are not.
std::string_view host_object_script() {
  // Arguments and results are JSON text inside the JSON detail: a first call invoke("a", {x: 1})
  // sends id 1, cmd "a" and args as the string {"x":1}. The pending entry is stored before
  // dispatchEvent, which runs listeners synchronously, and removed before settling, so a second
  // answer with the same id is ignored. Handlers run over a copy of the map, so one may unlisten
  // during delivery.
  return R"JS((() => {
  if (window.__KABUK__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;

  document.addEventListener("__kabuk-res", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const call = pending.get(m && m.id);
    if (!call) return;
    pending.delete(m.id);
    if (!m.ok) { call.reject(String(m.error)); return; }
    try { call.resolve(JSON.parse(m.value)); } catch (_) { call.reject("invalid answer"); }
  });

  document.addEventListener("__kabuk-event", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const handlers = listeners.get(m && m.event);
    if (!handlers) return;
    let payload = null;
    try { payload = JSON.parse(m.payload); } catch (_) {}
    for (const [id, handler] of [...handlers]) {
      try { handler({ event: m.event, id, payload }); } catch (_) {}
    }
  });

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      let text;
      try {
        text = JSON.stringify(args === undefined || args === null ? {} : args);
      } catch (err) {
        reject(String((err && err.message) || err));
        return;
      }
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("__kabuk-req", {
        detail: JSON.stringify({ id, cmd: String(cmd), args: text }),
      }));
    });
  }

  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("handler is not a function");
    const name = String(event);
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(() => { listeners.get(name)?.delete(id); });
  }

  // Fire and forget, like the desktop's own notifications; failures are dropped.
  function sendNotification(options) {
    const o = typeof options === "string" ? { title: options } : options || {};
    invoke("notification.notify", { title: String(o.title ?? ""), body: String(o.body ?? "") })
      .catch(() => {});
  }

  const host = Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({ listen }),
    notification: Object.freeze({
      isPermissionGranted: () => invoke("notification.is_permission_granted"),
      requestPermission: () => invoke("notification.request_permission"),
      sendNotification,
    }),
  });
  Object.defineProperty(window, "__KABUK__", {
    value: host, writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

// The origin comes from this frame's location, and only cmd and args are copied from the request,
// so an origin written into the event detail is dropped.
std::string_view host_channel_script() {
  // The id is not sent to the host; the closure around postMessage's promise ties each answer to
  // its request. A reply that is not a string becomes the text "null", which the page side parses
  // to null.
  return R"JS((() => {
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.kabuk;
  if (!channel) return;
  const answer = (detail) =>
      document.dispatchEvent(new CustomEvent("__kabuk-res", { detail: JSON.stringify(detail) }));
  document.addEventListener("__kabuk-req", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || typeof m !== "object") return;
    const message = JSON.stringify({ origin: location.origin, cmd: String(m.cmd), args: String(m.args) });
    channel.postMessage(message).then(
      (value) => answer({ id: m.id, ok: true, value: typeof value === "string" ? value : "null" }),
      (err) => answer({ id: m.id, ok: false,
                        error: typeof err === "string" ? err : String((err && err.message) || err) }));
  });
})();
)JS";
}

}  // namespace orvan::gtk
