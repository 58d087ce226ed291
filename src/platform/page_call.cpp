/*
 * Carries calls from a page to the host and brings answers and events back, as two injected
 * scripts and the C++ functions that match them. A call goes from invoke() in the page script to
 * the channel script, which posts it; accept() checks it and yields an Invocation. The outcome
 * passes through a Reply and framed_answer() to the channel script, which hands it to the waiting
 * promise. Events take the shorter way, from event_script() straight to the page's listeners. The
 * scripts and the C++ side share event names, JSON members and answer marks, so these must change
 * together.
 */
#include "platform/page_call.h"

#include <string>

#include <nlohmann/json.hpp>

namespace orvan::platform::page_call {
namespace {

// Compact output on one line; non-ASCII characters stay as UTF-8 instead of being escaped.
std::string dump(const nlohmann::json& value) {
  // Invalid UTF-8 becomes U+FFFD rather than failing the whole message.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// invoke() files its promise in pending before it dispatches the request, and that order matters:
// DOM events are delivered synchronously, so the channel script can answer a too large call before
// dispatchEvent() returns. An answer removes its entry first, so a second one with the same id
// finds nothing. Events go to a copy of the handler list, so a handler may add or remove listeners
// while it runs.
std::string_view host_object_script() {
  // Arguments travel as JSON text inside the JSON message. A first call invoke("window.hide")
  // sends {"id":1,"cmd":"window.hide","args":"{}"}, since missing arguments become an empty
  // object.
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
    const args = { title: String(o.title ?? ""), body: String(o.body ?? "") };
    for (const key of ["session", "project"]) {
      if (typeof o[key] === "string" && o[key]) args[key] = o[key];
    }
    invoke("notification.notify", args).catch(() => {});
  }

  const host = Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({ listen }),
    notification: Object.freeze({
      isPermissionGranted: () => invoke("notification.is_permission_granted"),
      requestPermission: () => invoke("notification.request_permission"),
      sendNotification,
    }),
    // The calling page's own window, in logical pixels.
    window: Object.freeze({
      setSize: (width, height) => invoke("window.set_size", { width, height }),
      hide: () => invoke("window.hide"),
      startDragging: () => invoke("window.start_drag"),
    }),
    clipboardManager: Object.freeze({
      writeText: (text) => invoke("clipboard.write_text", { text: String(text) }),
    }),
    // Start at login; only the shell's own pages are granted it.
    autostart: Object.freeze({
      isEnabled: () => invoke("autostart.is_enabled"),
      enable: () => invoke("autostart.enable"),
      disable: () => invoke("autostart.disable"),
    }),
  });
  Object.defineProperty(window, "__KABUK__", {
    value: host, writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
}

// With the bound at 4 * 1024 * 1024 this reads "more than 4194304 bytes". The channel script and
// accept() both use it, so the page sees the same text whichever side refuses.
std::string too_large_text() {
  return "call too large: more than " + std::to_string(kMaxMessageBytes) + " bytes";
}

// framed_answer(true, "{}") gives the byte 1 followed by "{}"; the channel script sees character
// code 1, cuts it off and resolves with "{}". It looks for the mark where postMessage()'s promise
// is rejected, so successes travel that way too.
std::string framed_answer(bool ok, std::string_view text) {
  std::string framed(1, ok ? kAnswerValue : kAnswerError);
  // The reply text ends at its first NUL on the way out: an error text keeps what comes before
  // it, and JSON never holds one unescaped.
  framed.append(text.substr(0, text.find('\0')));
  return framed;
}

// Built once, on the first call, and kept in a static so that the returned view stays valid.
std::string_view host_channel_script() {
  // The bound and its text come from the host's constants.
  static const std::string script = [] {
    // A UTF-16 unit takes at most three UTF-8 bytes, so a message of up to 1398101 units fits
    // without being encoded, and one above 4194304 is refused by length alone. The page's call id
    // is not posted: the callbacks of each postMessage() keep it and pair the answer with its
    // call.
    std::string text(R"JS((() => {
  const channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.kabuk;
  if (!channel) return;
  const answer = (detail) =>
      document.dispatchEvent(new CustomEvent("__kabuk-res", { detail: JSON.stringify(detail) }));
  const MAX_BYTES = @MAX_BYTES@;
  const TOO_LARGE = @TOO_LARGE@;
  // UTF-8 bytes; a string of more code units than the bound is too large whatever it holds,
  // so only a short one is ever encoded.
  const fits = (text) => text.length <= MAX_BYTES &&
      (text.length * 3 <= MAX_BYTES || new TextEncoder().encode(text).length <= MAX_BYTES);
  document.addEventListener("__kabuk-req", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || typeof m !== "object") return;
    const message = JSON.stringify({ origin: location.origin, cmd: String(m.cmd), args: String(m.args) });
    if (!fits(message)) {
      answer({ id: m.id, ok: false, error: TOO_LARGE });
      return;
    }
    // The host answers with a marked text only (see framed_answer); an answer without a mark
    // comes from the engine itself, a plain value when nobody answered.
    channel.postMessage(message).then(
      () => answer({ id: m.id, ok: false, error: "no answer" }),
      (err) => {
        const text = typeof err === "string" ? err : String((err && err.message) || err);
        const mark = text.charCodeAt(0);
        if (mark === @VALUE@) answer({ id: m.id, ok: true, value: text.slice(1) });
        else answer({ id: m.id, ok: false, error: mark === @ERROR@ ? text.slice(1) : text });
      });
  });
  // The host opens its spelling dictionaries when a field that is checked is first used.
  const textField = window.webkit.messageHandlers.@TEXT_FIELD@;
  const checked = (el) =>
      el instanceof HTMLElement && el.spellcheck &&
      (el instanceof HTMLTextAreaElement || el.isContentEditable ||
       (el instanceof HTMLInputElement && (el.type === "text" || el.type === "search")));
  const onFocus = (e) => {
    if (!textField || !checked(e.composedPath()[0])) return;
    document.removeEventListener("focusin", onFocus, true);
    textField.postMessage("");
  };
  document.addEventListener("focusin", onFocus, true);
})();
)JS");
    // Replaces the first occurrence only, so a marker may stand once in the script. A marker that
    // is absent makes replace() throw std::out_of_range.
    const auto put = [&text](std::string_view marker, const std::string& value) {
      text.replace(text.find(marker), marker.size(), value);
    };
    put("@MAX_BYTES@", std::to_string(kMaxMessageBytes));
    put("@VALUE@", std::to_string(static_cast<int>(kAnswerValue)));
    put("@ERROR@", std::to_string(static_cast<int>(kAnswerError)));
    // Dumped as JSON, the text arrives with its quotes and escapes as a JavaScript string literal.
    put("@TOO_LARGE@", dump(nlohmann::json(too_large_text())));
    // Goes in bare after a dot, so the name must be a valid JavaScript identifier.
    put("@TEXT_FIELD@", kTextFieldHandler);
    return text;
  }();
  return script;
}

Result<Invocation> accept(std::optional<std::string_view> message, std::string label,
                          std::string_view view_uri, std::string_view view_origin) {
  if (!message) return error("invalid message");
  if (message->size() > kMaxMessageBytes) return error(too_large_text());
  // Malformed JSON gives a discarded value rather than an exception; it is no object, so every
  // text_member() below returns null and the call ends as "invalid message".
  const auto parsed = nlohmann::json::parse(*message, nullptr, /*allow_exceptions=*/false);
  // The pointer leads into parsed and is valid only as long as that lives; the Invocation gets
  // copies.
  const auto text_member = [&](const char* key) -> const std::string* {
    if (!parsed.is_object()) return nullptr;
    const auto it = parsed.find(key);
    return it != parsed.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* origin = text_member("origin");
  const std::string* command = text_member("cmd");
  const std::string* args = text_member("args");
  if (!origin || !command || !args) return error("invalid message");
  // The view's address is what the host trusts. A message stamped with another origin comes
  // from a document the view has already navigated away from.
  if (view_uri.empty() || *origin != view_origin) return error("the page has changed");
  // The page address comes from the view, not from the message. The arguments are known only to be
  // a string here; whether they hold valid JSON is not checked.
  return Invocation{std::move(label), std::string(view_uri), *command, *args};
}

std::string event_script(std::string_view event, std::string_view payload_json) {
  // The payload stays a string within the JSON, and the page parses it separately: a malformed one
  // reaches the listeners as null instead of losing the event.
  const std::string detail =
      dump(nlohmann::json{{"event", std::string(event)}, {"payload", std::string(payload_json)}});
  // The second dump turns the JSON text into a quoted string literal, because the page's listener
  // expects detail to be a string it can parse.
  return "document.dispatchEvent(new CustomEvent(\"__kabuk-event\", {detail: " +
         dump(nlohmann::json(detail)) + "}))";
}

Reply::~Reply() {
  settle(false, "no answer");
}

void Reply::settle(bool ok, std::string text) {
  // The exchange is atomic: of several threads answering at once, one sees false and goes on. The
  // destructor's call after an earlier answer stops here too.
  if (settled_.exchange(true)) return;
  if (sink_) sink_(ok, std::move(text));
}

}  // namespace orvan::platform::page_call
