/*
 * Chooses and checks clipboard pictures, builds the script that holds a page's paste or drop
 * event, and encodes the files that go into it. One table of picture types drives the choice, and
 * the type chosen there is the one whose signature the bytes must then show. The script keeps a
 * single pending paste or drop: expect() announces it, the page's event is held and reported by
 * id, and hand() sends it out again with the files. The argument names in the short function
 * bodies and the JSON keys in the payload must match what that script reads.
 */
#include "platform/page_files.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "base/base64.h"

namespace orvan::platform::page_files {
namespace {

// How long the page's own event may take to follow the user's paste or drop (it comes within
// milliseconds: the engine runs it next), and how long a held event waits for its files (the
// backend reads them only once the event is held; a large picture crosses the display's
// selection protocol in pieces).
constexpr int kEventWaitMs = 2000;
// Takes over from the first limit once an event is held: hold() clears the 2000 ms timer and
// starts this one. When it runs out, the event goes out without files and nothing is pending any
// more, so a hand() that comes later answers "none".
constexpr int kFilesWaitMs = 15000;

// The order is the preference, because choose_picture() returns the first entry that is on offer.
// A type added here also needs its signature in has_signature(), or check_picture() refuses each
// picture of it.
constexpr std::array kPictureTypes{
    PictureType{"image/png", "image.png"},
    PictureType{"image/webp", "image.webp"},
    PictureType{"image/jpeg", "image.jpeg"},
    PictureType{"image/gif", "image.gif"},
};

// Compares the leading bytes with the fixed start of each format, which catches data that is not
// what its type name says. It does not decode the picture, so a file damaged further on still
// passes.
bool has_signature(std::string_view mime, std::string_view bytes) {
  if (mime == "image/png") return bytes.starts_with("\x89PNG\r\n\x1a\n");
  if (mime == "image/jpeg") return bytes.starts_with("\xff\xd8\xff");
  if (mime == "image/gif") return bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a");
  if (mime == "image/webp") {
    // The format's name stands at bytes 8 to 11, after "RIFF" and a four-byte length that is not
    // compared. The size test has to come first, since substr(8, 4) throws on a text shorter than
    // 8 bytes.
    return bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP";
  }
  return false;
}

}  // namespace

std::span<const PictureType> picture_types() {
  return kPictureTypes;
}

// The outer loop runs over the table and not over the targets, so the clipboard's own order has no
// influence: targets of "image/jpeg" then "image/png" give PNG. Names must match exactly, and
// other target names are passed over.
std::optional<PictureType> choose_picture(std::span<const std::string> targets) {
  for (const PictureType& type : kPictureTypes) {
    if (std::ranges::find(targets, type.mime) != targets.end()) return type;
  }
  return std::nullopt;
}

std::optional<Refusal> check_picture(const PictureType& type, std::string_view bytes) {
  // Tested before the signature, which no empty text has: a read that brought nothing would
  // otherwise be reported as NotOfItsType.
  if (bytes.empty()) return Refusal::Empty;
  // The limit itself still passes: 25 * 1024 * 1024 is 26214400 bytes, and 26214401 is the first
  // size refused.
  if (bytes.size() > kMaxFileBytes) return Refusal::TooLarge;
  if (!has_signature(type.mime, bytes)) return Refusal::NotOfItsType;
  return std::nullopt;
}

// Works from the size alone, so a large file can be refused before its bytes are read. Unlike
// check_picture(), it lets a size of 0 through: an empty file may be dropped.
std::optional<Refusal> check_file_size(std::uint64_t size) {
  if (size > kMaxFileBytes) return Refusal::TooLarge;
  return std::nullopt;
}

std::string_view page_script() {
  // Built once, on the first call, and kept until the process ends, so the view returned stays
  // valid for callers that store it.
  static const std::string script = [] {
    // The event sent out again is made by script and so is not isTrusted; expected() and
    // asFileDrag() pass it by, which keeps the script from catching its own events. A new expect()
    // first ends the one before: a held event is delivered without files, one not yet seen is
    // reported as -id. That sign is why ids start from 1.
    std::string text(R"JS((() => {
  if (globalThis.__kabukFiles) return;
  const tell = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.@HANDLER@;
  if (!tell) return;
  const EVENT_MS = @EVENT_MS@;
  const FILES_MS = @FILES_MS@;
  const TEXT_INPUTS = ["text", "search", "url", "tel", "email"];
  const POINTER = ["clientX", "clientY", "screenX", "screenY", "ctrlKey", "shiftKey", "altKey",
                   "metaKey"];
  // The user's paste or drop under way, which the backend announced: {kind, id, held, timer,
  // answer}.
  let pending = null;
  // The types of the files another program drags over the page, while it does.
  let dragging = null;

  // The field of this document a paste goes into, if any.
  const fieldOf = (node) => {
    const el = node && node.nodeType === Node.ELEMENT_NODE ? node : node && node.parentElement;
    if (el instanceof HTMLTextAreaElement) return el;
    if (el instanceof HTMLInputElement) return TEXT_INPUTS.includes(el.type) ? el : null;
    return el instanceof HTMLElement && el.isContentEditable ? el : null;
  };
  const textsOf = (data) => {
    const texts = [];
    for (const type of data ? Array.from(data.types) : []) {
      if (type !== "Files") texts.push([type, data.getData(type)]);
    }
    return texts;
  };
  // Ends the waiting paste or drop; `outcome` goes to the backend's hand call, if one waits.
  const settle = (p, outcome) => {
    clearTimeout(p.timer);
    if (pending === p) pending = null;
    if (p.answer) p.answer(outcome);
  };
  const passBy = (p) => {
    settle(p, "none");
    tell.postMessage(-p.id);
  };

  // The page's event again, as the engine's would have been, with the files.
  const deliver = (p, files, text) => {
    // A drop of files is only its files, as browsers give it: the engine's text forms of it
    // would tell the page where they lie on the user's disk.
    const texts = p.kind === "drop" && files.length ? [] : p.held.texts;
    if (text && !texts.some(([type]) => type === "text/plain")) texts.push(["text/plain", text]);
    const transfer = new DataTransfer();
    for (const [type, value] of texts) {
      try { transfer.setData(type, value); } catch (_) {}
    }
    for (const file of files) transfer.items.add(file);
    const init = { bubbles: true, cancelable: true, composed: true };
    const target = p.held.target.isConnected ? p.held.target : document.body || document.documentElement;
    const event = p.kind === "paste"
        ? new ClipboardEvent("paste", Object.assign(init, { clipboardData: transfer }))
        : new DragEvent("drop", Object.assign(init, p.held.pointer, { dataTransfer: transfer }));
    const taken = !target.dispatchEvent(event);
    // What the engine does with a paste the page leaves alone: its text goes in; a picture
    // alone adds nothing.
    const plain = texts.find(([type]) => type === "text/plain");
    const active = document.activeElement;
    const field = p.held.field;
    if (p.kind === "paste" && !taken && plain && plain[1] && active &&
        (active === field || active.contains(field) || field.contains(active))) {
      document.execCommand("insertText", false, plain[1]);
    }
    settle(p, files.length ? "given" : "empty");
  };

  const hold = (p, event, data, extra) => {
    // An engine that hands the files over itself needs nothing of this.
    if (data && data.files.length) {
      passBy(p);
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    p.held = Object.assign({ target: event.target, texts: textsOf(data) }, extra);
    clearTimeout(p.timer);
    // The backend that never answers: the page's event goes out as the engine made it.
    p.timer = setTimeout(() => deliver(p, []), FILES_MS);
    tell.postMessage(p.id);
  };
  const expected = (kind, event) => {
    const p = pending;
    return p && p.kind === kind && !p.held && event.isTrusted ? p : null;
  };

  window.addEventListener("paste", (event) => {
    const p = expected("paste", event);
    if (!p) return;
    // Only into a field of this document: elsewhere (a frame's field has its own document)
    // the engine's paste goes on as it is.
    const field = fieldOf(event.target);
    if (field) hold(p, event, event.clipboardData, { field });
    else passBy(p);
  }, true);
  // The engine shows such a drag as text (the files' addresses): the page sees it as files.
  // Whether the page takes the drop, and how, goes back to the engine's event.
  const asFileDrag = (event) => {
    if (!dragging || !event.isTrusted) return;
    event.stopImmediatePropagation();
    const transfer = new DataTransfer();
    for (const type of dragging) transfer.items.add(new File([], "", { type }));
    const effect = transfer.dropEffect;
    const init = { bubbles: true, cancelable: event.cancelable, composed: true,
                   dataTransfer: transfer, relatedTarget: event.relatedTarget };
    for (const key of POINTER) init[key] = event[key];
    if (!event.target.dispatchEvent(new DragEvent(event.type, init))) event.preventDefault();
    // Only an effect the page chose: the engine's own stands otherwise.
    if (transfer.dropEffect !== effect) {
      try { event.dataTransfer.dropEffect = transfer.dropEffect; } catch (_) {}
    }
  };
  for (const type of ["dragenter", "dragover", "dragleave"]) {
    window.addEventListener(type, asFileDrag, true);
  }
  window.addEventListener("drop", (event) => {
    if (event.isTrusted) dragging = null;
    const p = expected("drop", event);
    if (!p) return;
    const pointer = {};
    for (const key of POINTER) pointer[key] = event[key];
    hold(p, event, event.dataTransfer, { pointer });
  }, true);

  const decode = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  Object.defineProperty(globalThis, "__kabukFiles", {
    value: Object.freeze({
      dragging(types) {
        let list = null;
        try { list = JSON.parse(types); } catch (_) {}
        dragging = Array.isArray(list) && list.length ? list.map(String) : null;
      },
      expect(kind, id) {
        const before = pending;
        if (before && before.held) deliver(before, []);
        else if (before) passBy(before);
        const p = { kind: String(kind), id: Number(id), held: null, answer: null };
        p.timer = setTimeout(() => passBy(p), EVENT_MS);
        pending = p;
      },
      hand(payload) {
        let m;
        try { m = JSON.parse(payload); } catch (_) { return "none"; }
        const p = pending;
        if (!p || !m || p.id !== m.id || !p.held || p.answer) return "none";
        const files = m.files.map((f) => new File([decode(f.data)], f.name, { type: f.type }));
        return new Promise((resolve) => {
          p.answer = resolve;
          deliver(p, files, m.text);
        });
      },
    }),
  });
})();
)JS");
    // Replaces the first occurrence, which is enough while each marker stands once in the script.
    // A marker that is missing makes find() return npos and replace() throw, so a renamed marker
    // shows up on the first call.
    const auto put = [&text](std::string_view marker, const std::string& value) {
      text.replace(text.find(marker), marker.size(), value);
    };
    put("@HANDLER@", kMessageHandler);
    put("@EVENT_MS@", std::to_string(kEventWaitMs));
    put("@FILES_MS@", std::to_string(kFilesWaitMs));
    return text;
  }();
  return script;
}

std::string_view expect_body() {
  return "__kabukFiles.expect(kind, id);";
}

std::string_view dragging_body() {
  return "__kabukFiles.dragging(types);";
}

// An empty span gives "[]", which the script takes as the end of the drag; one PNG gives
// ["image/png"]. The replace handler puts U+FFFD for invalid UTF-8, where dump() would throw by
// default.
std::string dragged_types(std::span<const std::string> mime_types) {
  return nlohmann::json(std::vector<std::string>(mime_types.begin(), mime_types.end()))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// hand() returns a promise once it accepts the payload, and the await passes on its outcome
// instead of the promise.
std::string_view hand_body() {
  return "return await __kabukFiles.hand(payload);";
}

// Applies no limits of its own: sizes, signatures and the number of files have to be checked
// before. An empty `text` is falsy in the script and adds no "text/plain" to the event.
std::string hand_payload(std::uint64_t id, std::span<const PageFile> files, std::string_view text) {
  // Made an array from the start, so that no files give [] and not null: the script calls map() on
  // it.
  nlohmann::json list = nlohmann::json::array();
  for (const PageFile& file : files) {
    // Base64 carries the bytes unchanged through a JSON string, which must be UTF-8; raw picture
    // bytes would be altered by the replace handler below. The script's decode() turns them back,
    // "YWJj" into the three bytes "abc".
    list.push_back(
        {{"name", file.name}, {"type", file.type}, {"data", base64::encode(file.bytes)}});
  }
  // A name that is no UTF-8 comes through with U+FFFD instead of failing the whole payload.
  return nlohmann::json{{"id", id}, {"files", std::move(list)}, {"text", text}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvan::platform::page_files
