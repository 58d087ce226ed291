// HTML of the demo service: a stand-in chat page, a "Studio" page, a page
// without chat box, the command probe page the end-to-end tests drive the
// shell to, and the not-found page.

const STYLE = `
  :root { color-scheme: dark; --bg: #0b0d10; --panel: #14171c; --fg: #e8eaed;
    --muted: #9aa0a6; --accent: #6a5cff; --accent2: #00d4b4; }
  * { box-sizing: border-box; }
  html, body { margin: 0; height: 100%; background: var(--bg); color: var(--fg);
    font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, sans-serif; }
  body { display: flex; flex-direction: column; }
  header { display: flex; align-items: center; gap: 10px; padding: 14px 18px;
    border-bottom: 1px solid rgba(255,255,255,.08); }
  .logo { width: 30px; height: 30px; border-radius: 9px; display: flex; align-items: center;
    justify-content: center; font-weight: 800; color: #fff;
    background: linear-gradient(135deg, var(--accent), var(--accent2)); }
  header h1 { margin: 0; font-size: 18px; }
  .muted { color: var(--muted); font-size: 12px; margin-left: auto; }
  #log { flex: 1; overflow-y: auto; padding: 18px; display: flex; flex-direction: column; gap: 8px; }
  .msg { align-self: flex-end; max-width: 70%; padding: 8px 12px; border-radius: 12px;
    background: var(--accent); color: #fff; white-space: pre-wrap; }
  .hint { color: var(--muted); font-size: 13px; }
  form, .bar { display: flex; gap: 8px; padding: 12px 18px; border-top: 1px solid rgba(255,255,255,.08); }
  input[type="text"] { flex: 1; padding: 10px 12px; border-radius: 10px; font: inherit;
    border: 1px solid rgba(255,255,255,.15); background: var(--panel); color: var(--fg); }
  button { font: inherit; padding: 9px 16px; border-radius: 10px; border: none; cursor: pointer;
    color: #fff; background: var(--accent); }
  label.attach { padding: 9px 12px; border-radius: 10px; cursor: pointer;
    border: 1px solid rgba(255,255,255,.2); }
  #file { display: none; }
  #chips { display: flex; flex-wrap: wrap; gap: 6px; padding: 0 18px; }
  .chip { font-size: 12px; padding: 3px 9px; border-radius: 999px; background: #ffffff1a; }
`;

function layout(title, body) {
  return `<!doctype html>
<html lang="tr">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>${title}</title>
<style>${STYLE}</style>
</head>
<body>
${body}
</body>
</html>
`;
}

// Posting the sent text lets the tests see what a page really sent.
const SEND_SCRIPT = `
  function post(text) {
    return fetch("/api/demo-sent", {
      method: "POST",
      headers: { "Content-Type": "text/plain; charset=utf-8" },
      body: text,
    }).catch(function () {});
  }
  function appendToLog(text) {
    var log = document.getElementById("log");
    var hint = log.querySelector(".hint");
    if (hint) hint.remove();
    var item = document.createElement("div");
    item.className = "msg";
    item.textContent = text;
    log.appendChild(item);
    log.scrollTop = log.scrollHeight;
  }
`;

export function chatPage() {
  return layout(
    "Orvan",
    `<header><div class="logo">O</div><h1>Orvan</h1><span id="session" class="muted"></span></header>
<div id="log" aria-live="polite"><p class="hint">Ajan filosuna ne yazdırmak istediğini anlat.</p></div>
<div id="chips"></div>
<form id="form">
  <label class="attach" for="file" title="Dosya ekle">+</label>
  <input id="file" type="file" multiple>
  <input id="input" type="text" placeholder="Mesajını yaz…" autocomplete="off">
  <button type="submit">Gönder</button>
</form>
<script>
${SEND_SCRIPT}
  document.getElementById("form").addEventListener("submit", function (event) {
    event.preventDefault();
    var input = document.getElementById("input");
    var text = input.value;
    if (!text.trim()) return;
    appendToLog(text);
    post(text);
    input.value = "";
  });
  document.getElementById("file").addEventListener("change", function (event) {
    var chips = document.getElementById("chips");
    chips.textContent = "";
    Array.prototype.forEach.call(event.target.files, function (file) {
      var chip = document.createElement("span");
      chip.className = "chip";
      chip.textContent = file.name;
      chips.appendChild(chip);
    });
  });
  (function () {
    var id = null;
    try { id = localStorage.getItem("spec_session"); } catch (e) {}
    if (id) document.getElementById("session").textContent = "Oturum: " + id;
  })();
  // With "?renk": the colour scheme the page is shown in, told to the shell's log as it
  // changes.
  (function () {
    if (location.search.indexOf("renk") < 0) return;
    var dark = window.matchMedia("(prefers-color-scheme: dark)");
    function tell() {
      var host = window.__KABUK__;
      if (!host || !host.core) return;
      host.core
        .invoke("log_event", { msg: "demo: renk şeması " + (dark.matches ? "koyu" : "açık") })
        .catch(function () {});
    }
    tell();
    dark.addEventListener("change", tell);
  })();
</script>`,
  );
}

export function studioPage() {
  return layout(
    "Orvan Studio",
    `<header><div class="logo">O</div><h1>Studio</h1><span class="muted">Oturum: demo-studio</span></header>
<div id="log" aria-live="polite"><p class="hint">Studio hazır.</p></div>
<div class="bar">
  <input id="ci" type="text" placeholder="Komut yaz…" autocomplete="off">
  <input id="ci2" type="text" placeholder="İkinci alan" autocomplete="off" hidden>
  <button id="send" type="button">Gönder</button>
</div>
<script>
  var sessionId = "demo-studio";
${SEND_SCRIPT}
  function send(text) {
    appendToLog(text);
    return post(text);
  }
  document.getElementById("send").addEventListener("click", function () {
    var ci = document.getElementById("ci");
    if (!ci.value.trim()) return;
    send(ci.value);
    ci.value = "";
  });
  document.getElementById("ci").addEventListener("keydown", function (event) {
    if (event.key === "Enter") document.getElementById("send").click();
  });
</script>`,
  );
}

// A service page without chat box, where the bridge parks what it cannot fill.
export function projectsPage() {
  return layout(
    "Orvan Projeler",
    `<header><div class="logo">O</div><h1>Projeler</h1></header>
<main id="log"><p class="hint">Henüz proje yok.</p><a href="/">Sohbete dön</a></main>`,
  );
}

// Safe inside <script>: no "</script>" or comment openers can leak out of JSON.
// In-page: shows a report in #out and hands it to the service's record.
const POST_REPORT = `function postReport(payload) {
    document.getElementById("out").textContent = JSON.stringify(payload, null, 2);
    return fetch("/__demo/report", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(payload),
    });
  }`;

export function scriptJson(value) {
  return JSON.stringify(value)
    .replace(/</g, "\\u003c")
    .replace(/>/g, "\\u003e")
    .replace(/\u2028/g, "\\u2028")
    .replace(/\u2029/g, "\\u2029");
}

// What the page at /oturum keeps in local storage: the value of "?yaz=" when it had one.
export const STORED_KEY = "orvan-deneme";
// The script /oturum loads, which a browser keeps in its HTTP cache.
export const CACHED_SCRIPT = "window.orvanCached = true;\n";

// Who the request was signed in as (signedIn: whether it carried the lasting login's and the
// browser session's cookie, as the service checked them), reported with what the page keeps in
// local storage. `cached`: the page also loads a script that a browser may cache.
export function sessionPage(signedIn, { cached = false } = {}) {
  return layout(
    "Orvan Oturum",
    `<header><div class="logo">O</div><h1>Oturum</h1></header>
<main id="log"><p>${signedIn.login ? "Giriş yapılmış." : "Giriş yapılmamış."}</p>
<a href="/giris">Giriş yap</a><pre id="out"></pre></main>
${cached ? '<script src="/onbellek.js"></script>' : ""}
<script>
  ${POST_REPORT}
  var wanted = new URLSearchParams(location.search).get("yaz");
  if (wanted !== null) localStorage.setItem(${scriptJson(STORED_KEY)}, wanted);
  postReport({
    page: "oturum",
    login: ${signedIn.login === true},
    session: ${signedIn.session === true},
    stored: localStorage.getItem(${scriptJson(STORED_KEY)}),
  });
</script>`,
  );
}

// calls: [[cmd, args], …] as URL-decoded JSON text, or null when absent.
export function parseCalls(text) {
  if (text === null) return { calls: [] };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { error: "calls is not valid JSON" };
  }
  if (!Array.isArray(value) || !value.every((c) => Array.isArray(c) && typeof c[0] === "string"))
    return { error: "calls must be an array of [cmd, args] pairs" };
  return {
    calls: value.map(([cmd, args]) => [cmd, args === undefined ? {} : args]),
  };
}

// In-page: makes the calls one after the other and answers their outcomes.
const CALL_EACH = `async function callEach(kabuk, calls) {
    var results = [];
    for (var i = 0; i < calls.length; i++) {
      var cmd = calls[i][0];
      try {
        var value = await kabuk.core.invoke(cmd, calls[i][1] || {});
        results.push({ cmd: cmd, ok: true, value: value === undefined ? null : value });
      } catch (err) {
        results.push({ cmd: cmd, ok: false, error: String(err) });
      }
    }
    return results;
  }`;

export function commandsPage(callsText) {
  const parsed = parseCalls(callsText);
  return layout(
    "Orvan komut denemesi",
    `<pre id="out">Çalışıyor…</pre>
<script>
  ${POST_REPORT}
  ${CALL_EACH}
  var parsed = ${scriptJson(parsed)};
  function report(results) {
    // Whether the host's message channel is visible to this page's own scripts.
    var channel = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kabuk);
    // How many entries the tab's session history holds: what came before this page.
    var payload = {
      page: location.href,
      top: window === window.top,
      channel: channel,
      history: history.length,
      results: results,
    };
    return postReport(payload);
  }
  async function run() {
    if (parsed.error) return report([{ cmd: "*", ok: false, error: parsed.error }]);
    var kabuk = window.__KABUK__;
    if (!kabuk || !kabuk.core || typeof kabuk.core.invoke !== "function")
      return report([{ cmd: "*", ok: false, error: "no host object" }]);
    return report(await callEach(kabuk, parsed.calls));
  }
  window.addEventListener("load", run);
</script>`,
  );
}

// A page that keeps calling. Its settings come in the query or, for a shell's link, which keeps
// no query, in the fragment: `calls` ([[cmd, args], …]), `every` (ms between rounds, 500 when
// absent), `ask` "microphone" with `askAfter` (ms after loading). Each round reports {page:
// "rounds", served, round, results}, the ask once {page: "rounds", served, ask, outcome};
// `served`: the uid of the server process that sent the page, so that a test tells whose page
// still runs after another server took the port.
export function roundsPage(served) {
  return layout(
    "Orvan komut turları",
    `<pre id="out">Çalışıyor…</pre>
<script>
  ${POST_REPORT}
  ${CALL_EACH}
  var served = ${scriptJson(served)};
  var params = new URLSearchParams(location.search.slice(1) || location.hash.slice(1));
  var calls = [];
  try {
    calls = JSON.parse(params.get("calls") || "[]");
  } catch (err) {}
  var every = Number(params.get("every")) || 500;
  var round = 0;
  async function run() {
    var kabuk = window.__KABUK__;
    var results = kabuk
      ? await callEach(kabuk, calls)
      : calls.map(function (c) { return { cmd: c[0], ok: false, error: "no host object" }; });
    round += 1;
    await postReport({ page: "rounds", served: served, round: round, results: results }).catch(
      function () {},
    );
    setTimeout(run, every);
  }
  window.addEventListener("load", function () {
    run();
    if (params.get("ask") !== "microphone") return;
    setTimeout(function () {
      ${PERMISSION_ASKS.microphone}.then(function (outcome) {
        return postReport({ page: "rounds", served: served, ask: "microphone", outcome: outcome });
      });
    }, Number(params.get("askAfter")) || 0);
  });
</script>`,
  );
}

// Bounds of the large-calls page, so that a typo cannot take the browser down: a few large
// calls, or many empty ones.
const LARGE_MB_MAX = 256;
const LARGE_COUNT_MAX = 8;
const EMPTY_COUNT_MAX = 1000;

const boundedInt = (text, fallback, max) => {
  const n = Number.parseInt(text ?? "", 10);
  return Number.isFinite(n) && n >= 0 ? Math.min(n, max) : fallback;
};

// A page that, `delay` ms after loading, calls `cmd` `count` times at once, each with a
// `msg` argument of `mb` MiB built in the browser (with mb=0, without arguments). It reports
// {phase, page}: "loaded", "calling" just before the calls, then "done" with the outcomes as
// results.
export function largeCallsPage(cmd, mb, count, delay) {
  const size = boundedInt(mb, 64, LARGE_MB_MAX);
  const settings = {
    cmd: typeof cmd === "string" && cmd ? cmd : "log_event",
    mb: size,
    count: boundedInt(count, 3, size === 0 ? EMPTY_COUNT_MAX : LARGE_COUNT_MAX),
    delay: boundedInt(delay, 0, 60000),
  };
  return layout(
    "Orvan büyük çağrı denemesi",
    `<pre id="out">Çalışıyor…</pre>
<script>
  ${POST_REPORT}
  var settings = ${scriptJson(settings)};
  function report(phase, results) {
    var payload = { phase: phase, page: location.href, settings: settings, results: results || [] };
    return postReport(payload);
  }
  async function run() {
    var args = settings.mb ? { msg: "x".repeat(settings.mb * 1024 * 1024) } : {};
    await report("calling");
    var calls = [];
    for (var i = 0; i < settings.count; i++) {
      calls.push(window.__KABUK__.core.invoke(settings.cmd, args).then(
        function (value) { return { ok: true, value: value === undefined ? null : value }; },
        function (err) { return { ok: false, error: String(err) }; }));
    }
    await report("done", await Promise.all(calls));
  }
  window.addEventListener("load", function () {
    report("loaded").then(function () { setTimeout(run, settings.delay); });
  });
</script>`,
  );
}

// A page that reads from its fragment `count`, `calls` (JSON [[cmd, args], …]) and `then`
// (a path of this service), makes count host calls one after the other going round calls,
// reports {page, done, failed, error} and goes on to then, if given. The fragment, not the
// query: links of the shell's own scheme hand over a path and a fragment only.
export function loopPage() {
  return layout(
    "Orvan çağrı döngüsü",
    `<pre id="out">Çalışıyor…</pre>
<script>
  ${POST_REPORT}
  async function run() {
    var params = new URLSearchParams(location.hash.slice(1));
    var count = Number.parseInt(params.get("count") || "0", 10) || 0;
    var then = params.get("then");
    var calls = null, done = 0, failed = 0, error = null;
    try {
      calls = JSON.parse(params.get("calls") || "[]");
      if (!Array.isArray(calls) || !calls.every(function (c) { return Array.isArray(c) && typeof c[0] === "string"; }))
        throw new Error("calls must be an array of [cmd, args] pairs");
    } catch (err) {
      calls = [];
      error = String(err);
    }
    for (var i = 0; calls.length && i < count; i++) {
      var call = calls[i % calls.length];
      try {
        await window.__KABUK__.core.invoke(call[0], call[1] === undefined ? {} : call[1]);
      } catch (err) {
        failed++;
        error = String(err);
      }
      done++;
    }
    await postReport({ page: location.href, done: done, failed: failed, error: error });
    // Only a path of this service: never "//host" or "/\\host", which leave the origin.
    if (then && /^\\/(?![/\\\\])/.test(then)) location.replace(then);
  }
  window.addEventListener("load", run);
</script>`,
  );
}

// How long a page that tried to leave waits before saying it is still there.
export const STAY_MS = 3000;
const LEAVE_WAYS = ["assign", "link", "open"];

// A page that tries once per tab to take its window to `to` (by location.assign,
// a link click or window.open(…, "_self")) and reports {phase, instance, page}:
// "loaded" before the attempt, "returned" on a later visit in the same tab,
// "stayed" STAY_MS after either, if it is still there.
export function navigatePage(to, how) {
  const target = typeof to === "string" ? to : "about:blank";
  const way = LEAVE_WAYS.includes(how) ? how : "assign";
  return layout(
    "Orvan yönlendirme denemesi",
    `<pre id="out">Çalışıyor…</pre><a id="link" href="#">git</a>
<script>
  ${POST_REPORT}
  var target = ${scriptJson(target)};
  var how = ${scriptJson(way)};
  var instance = Math.random().toString(36).slice(2);
  function report(phase) {
    var payload = { phase: phase, instance: instance, how: how, page: location.href };
    return postReport(payload);
  }
  function leave() {
    if (how === "link") {
      var link = document.getElementById("link");
      link.href = target;
      link.click();
    } else if (how === "open") {
      window.open(target, "_self");
    } else {
      location.assign(target);
    }
  }
  window.addEventListener("load", function () {
    // A page that got away and was brought back must not try again.
    var first = sessionStorage.getItem("orvan_demo_left") === null;
    sessionStorage.setItem("orvan_demo_left", "1");
    report(first ? "loaded" : "returned").then(function () {
      if (first) leave();
      setTimeout(function () { report("stayed"); }, ${STAY_MS});
    });
  });
</script>`,
  );
}

// Where the word the find tests look for stands in the long page, and how often.
export const FIND_WORD_AT = [3, 40, 77];

// A long page for the browser keys, numbered `n` (1 when absent). It reports {phase, n, instance}
// with phase "loaded" (and "shown" when the history brings it back from the cache) and the
// CSS width of its viewport, "width" whenever that changes (the zoom), "selection" with the text
// selected and the paragraph it is in (the find bar marks its match by selecting it), and "key"
// for each key the page sees. The key "u" asks for the full screen ("fullscreen" or
// "fullscreen-refused" follows), "n" leads to the page n+1; "screen" tells at each change whether the
// page is in the full screen (full).
export function browsePage(nText) {
  const n = Number.parseInt(nText ?? "1", 10);
  const number = Number.isInteger(n) && n > 0 && n < 1000 ? n : 1;
  const paragraphs = [];
  for (let i = 1; i <= 90; i++) {
    const word = FIND_WORD_AT.includes(i) ? (i === 40 ? " NEEDLE" : " needle") : "";
    paragraphs.push(`<p id="p${i}">Paragraf ${i}: uzun sayfanın bir satırı${word}.</p>`);
  }
  return layout(
    `Orvan uzun sayfa ${number}`,
    `<div style="display:block;padding:18px"><pre id="out" hidden></pre>
${paragraphs.join("\n")}</div>
<script>
  ${POST_REPORT}
  var n = ${number};
  var instance = Math.random().toString(36).slice(2);
  function report(phase, extra) {
    var payload = { phase: phase, n: n, instance: instance, width: window.innerWidth };
    for (var k in extra) payload[k] = extra[k];
    return postReport(payload);
  }
  var lastWidth = window.innerWidth;
  var lastSelection = "";
  window.addEventListener("pageshow", function (e) {
    report(e.persisted ? "shown" : "loaded", {});
  });
  setInterval(function () {
    if (window.innerWidth !== lastWidth) {
      lastWidth = window.innerWidth;
      report("width", {});
    }
    var selection = window.getSelection();
    var text = selection ? selection.toString() : "";
    var node = selection && selection.anchorNode;
    var at = node ? (node.nodeType === 1 ? node : node.parentElement) : null;
    var where = at && at.id ? at.id : "";
    if (text + "@" + where !== lastSelection) {
      lastSelection = text + "@" + where;
      report("selection", { text: text, at: where });
    }
  }, 150);
  document.addEventListener("keydown", function (e) {
    report("key", { key: e.key });
    if (e.key === "u")
      document.documentElement.requestFullscreen().then(
        function () { report("fullscreen", {}); },
        function (err) { report("fullscreen-refused", { error: String(err) }); },
      );
    if (e.key === "n") location.assign("/__demo/browse?n=" + (n + 1));
  });
  document.addEventListener("fullscreenchange", function () {
    report("screen", { full: document.fullscreenElement !== null });
  });
</script>`,
  );
}

// A page that calls print() every 300 ms and reports {phase: "print-calls", top, calls, page,
// selectAll (what execCommand("selectAll") answered at load)} at each fifth round (a call returns once the dialog it opened is closed, or at once). `how`
// names the ways it prints in each round, comma-separated: "print" (the default), "inner"
// (through a frame of its own made after load), "command" (document.execCommand("print")),
// "innerCommand" (that of its own frame), "otherRealm" (its own frame's execCommand called on
// its document) and "tricked" (a command name that changes between reads, the builtins
// changed): the ways a frame might reach the dialog.
export function printLoopPage(how) {
  const ways = (how ?? "print").split(",");
  return layout(
    "Orvan yazdırma döngüsü",
    `<pre id="out">Çalışıyor…</pre>
<script>
  ${POST_REPORT}
  var ways = ${scriptJson(ways)};
  var calls = 0;
  // Whether the page's other commands still work.
  var selectAll;
  try { selectAll = document.execCommand("selectAll"); } catch (err) { selectAll = String(err); }
  var inner = document.createElement("iframe");
  document.body.appendChild(inner);
  var prints = {
    print: function () { print(); },
    inner: function () { inner.contentWindow.print(); },
    command: function () { document.execCommand("print"); },
    innerCommand: function () { inner.contentDocument.execCommand("print"); },
    otherRealm: function () {
      inner.contentWindow.Document.prototype.execCommand.call(document, "print");
    },
    tricked: function () {
      var asked = 0;
      String.prototype.toLowerCase = function () { return "x"; };
      document.execCommand({ toString: function () { return asked++ ? "print" : "bold"; } });
    },
  };
  setInterval(function () {
    calls++;
    ways.forEach(function (way) {
      try { if (prints[way]) prints[way](); } catch (err) {}
    });
    if (calls % 5 === 0)
      postReport({
        phase: "print-calls",
        top: window === window.top,
        calls: calls,
        page: location.href,
        selectAll: selectAll,
      });
  }, 300);
</script>`,
  );
}

// What a permission page may ask for, and how it asks.
const MICROPHONE_ASK = `navigator.mediaDevices.getUserMedia({ audio: true }).then(function (stream) {
      stream.getTracks().forEach(function (t) { t.stop(); });
      return "granted";
    }, function (err) { return err.name === "NotAllowedError" ? "denied" : "error " + err.name; })`;

const PERMISSION_ASKS = {
  microphone: MICROPHONE_ASK,
  // The microphone at each press of a mouse button: the click's release then lands on whatever
  // came up under the pointer.
  press: MICROPHONE_ASK,
  geolocation: `new Promise(function (resolve) {
      navigator.geolocation.getCurrentPosition(function () { resolve("granted"); }, function (err) {
        // Without a location service the position is unavailable, but the permission stood.
        resolve(err.code === err.PERMISSION_DENIED ? "denied" : "granted");
      });
    })`,
  notification: `Notification.requestPermission().then(function (answer) {
      if (answer === "granted") new Notification("Demo bildirimi", { body: "izin verildi" });
      return answer;
    })`,
  clipboard: `navigator.clipboard.readText().then(function (text) { return "granted " + text; },
      function (err) { return err.name === "NotAllowedError" ? "denied" : "error " + err.name; })`,
};

// Asks for one permission (/__demo/permission/ASK, ASK: microphone, geolocation, notification
// or clipboard: when loaded, the last two at each click; press: the microphone at each
// mousedown) and reports {page, top, ask, outcome}, and {page, top, restored: true} when it comes
// back from the back-forward cache;
// outcome is "granted" (for the clipboard followed by its text), "denied" or what went wrong.
// `frame`: the address of a frame shown from FRAME_TOP down, which
// the window's clicks there reach instead of the page.
export function permissionPage(ask, frame = null) {
  const known = Object.hasOwn(PERMISSION_ASKS, ask ?? "") ? ask : null;
  const framed =
    typeof frame === "string" && /^https?:\/\//.test(frame)
      ? `<iframe id="frame" src="${escapeAttribute(frame)}" style="position:absolute;left:0;top:${FRAME_TOP}px;width:100%;height:calc(100% - ${FRAME_TOP}px);border:0"></iframe>`
      : "";
  return layout(
    "Orvan izin denemesi",
    `<pre id="out" style="flex:1;margin:0">Çalışıyor…</pre>${framed}
<script>
  ${POST_REPORT}
  var ask = ${scriptJson(known)};
  function run() {
    var asked;
    try {
      asked = ask === null ? Promise.resolve("error unknown ask") : ${
        known ? PERMISSION_ASKS[known] : "null"
      };
    } catch (err) {
      asked = Promise.resolve("error " + err);
    }
    return Promise.resolve(asked).then(function (outcome) {
      return postReport({ page: location.href, top: window === window.top, ask: ask, outcome: outcome });
    });
  }
  // WebKit takes a notification request only from a user's click.
  if (ask === "notification") document.addEventListener("click", run, { once: true });
  else if (ask === "clipboard") document.addEventListener("click", run);
  else if (ask === "press") document.addEventListener("mousedown", run);
  else window.addEventListener("load", run);
  // Back from the back-forward cache, where no script of the page runs again at its start.
  window.addEventListener("pageshow", function (event) {
    if (event.persisted) postReport({ page: location.href, top: window === window.top, restored: true });
  });
</script>`,
  );
}

// Where a permission page's frame starts, in CSS pixels from the top of the window's page.
export const FRAME_TOP = 240;

// A page that shows another address in an iframe (for tests of what sub-frames may do).
export function framePage(src) {
  const target = typeof src === "string" && /^https?:\/\//.test(src) ? src : "about:blank";
  return layout(
    "Orvan çerçeve",
    `<iframe id="frame" style="width:100%;height:80vh;border:0"></iframe>
<script>document.getElementById("frame").src = ${scriptJson(target)};</script>`,
  );
}

// A page that, once loaded, leads itself to the download /dosya/KEY: no user's action.
export function downloadGoPage(key) {
  return layout(
    "Orvan indirme",
    `<p>İndiriliyor…</p>
<script>window.addEventListener("load", function () {
  location.assign("/dosya/" + encodeURIComponent(${scriptJson(String(key))}));
});</script>`,
  );
}

// A page that saves `count` files /dosya/PREFIX-1.txt … one after another, each in a hidden
// frame of its own (a frame's answer that is an attachment becomes a download), `every` ms
// apart: a page saving file after file with no user's action.
export function downloadManyPage(count, prefix, every = 300) {
  const n = Math.max(0, Math.min(Number(count) || 0, 100));
  return layout(
    "Orvan çok indirme",
    `<p>Dosyalar indiriliyor…</p>
<script>
  var n = ${n}, prefix = ${scriptJson(String(prefix))}, i = 0;
  var timer = setInterval(function () {
    if (++i > n) return clearInterval(timer);
    var frame = document.createElement("iframe");
    frame.style.display = "none";
    frame.src = "/dosya/" + encodeURIComponent(prefix + "-" + i + ".txt");
    document.body.appendChild(frame);
  }, ${Math.max(50, Number(every) || 300)});
</script>`,
  );
}

// A 1×1 PNG of the accent colour, served as the service's picture at /gorsel.png.
export const PICTURE_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGPIivkPAAL5AcY7c+5oAAAAAElFTkSuQmCC",
  "base64",
);

// Where each thing of the context-menu page lies in the window, in CSS pixels from the page's
// top left corner: the tests right-click there.
export const MENU_PLACES = {
  turkish: { x: 40, y: 40 },
  english: { x: 40, y: 120 },
  link: { x: 60, y: 195 },
  image: { x: 50, y: 270 },
  plain: { x: 700, y: 500 },
};

// A page for the context menu: two boxes each holding one misspelt word, a link, the service's
// picture and empty space, each at a fixed place. It reports {phase: "loaded", instance} and,
// as a box's text changes, {phase: "text", box, value}.
export function menuPage(link) {
  const href =
    typeof link === "string" && /^https?:\/\//.test(link) ? link : "https://elsewhere.example/";
  const box =
    "position:absolute;left:20px;width:400px;height:60px;padding:8px;margin:0;" +
    "font:20px/24px monospace;resize:none;border:1px solid #555";
  return layout(
    "Orvan bağlam menüsü",
    `<textarea id="turkish" style="${box};top:20px">merhba</textarea>
<textarea id="english" style="${box};top:100px">helo</textarea>
<a id="link" href="${escapeAttribute(href)}" style="position:absolute;left:20px;top:180px;width:300px;height:30px;font:20px/30px sans-serif;color:#8ab4f8">Dış bağlantı</a>
<img id="image" src="/gorsel.png" alt="görsel" style="position:absolute;left:20px;top:240px;width:64px;height:64px">
<pre id="out" style="position:absolute;left:20px;top:340px;margin:0"></pre>
<script>
  ${POST_REPORT}
  var instance = Math.random().toString(36).slice(2);
  for (const id of ["turkish", "english"]) {
    document.getElementById(id).addEventListener("input", function (event) {
      postReport({ phase: "text", box: id, value: event.target.value });
    });
  }
  window.addEventListener("load", function () {
    postReport({ phase: "loaded", instance: instance });
  });
</script>`,
  );
}

// Where each field of the paste page lies, in CSS pixels from the page's top left corner: the
// tests click there before they paste, and drop onto `drop`.
export const PASTE_PLACES = {
  area: { x: 220, y: 70 },
  editable: { x: 220, y: 190 },
  drop: { x: 220, y: 330 },
  carry: { x: 60, y: 435 },
};

// A page for pasted and dropped files: a textarea, a contenteditable and a drop zone. It reports
// {phase: "loaded", instance}, then for every paste and drop event {phase: "paste"|"drop",
// target, trusted, types, items: [{kind, type}], text, files: [{name, type, size, sha256}]} with the
// files' bytes hashed in the page, and {phase: "input", target, text, html} as a field changes.
// With `ask` "read" the page itself, once loaded and without a user's action, calls
// navigator.clipboard.read() and document.execCommand("paste") in the textarea and reports
// {phase: "asked", read, execCommand}. `carry`: an address the page's own drag of the element
// under the drop zone carries as text/uri-list (a page may put any address there). The first
// dragover of each drag reports {phase: "dragover", types, items}; with `accept` "files" the
// page takes a drop only of what that event shows as files, as upload widgets do.
export function pastePage(ask, carry, accept) {
  const field =
    "position:absolute;left:20px;width:400px;padding:8px;margin:0;" +
    "font:16px/20px monospace;border:1px solid #555;background:#14171c;color:#e8eaed";
  return layout(
    "Orvan yapıştırma denemesi",
    `<textarea id="area" style="${field};top:20px;height:100px;resize:none"></textarea>
<div id="editable" contenteditable="true" style="${field};top:140px;height:100px"></div>
<div id="drop" style="${field};top:260px;height:140px">Dosyayı buraya bırak</div>
<div id="carry" draggable="true" style="position:absolute;left:20px;top:420px;font:20px/30px sans-serif;color:#8ab4f8">sürükle</div>
<pre id="out" style="position:absolute;left:460px;top:20px;margin:0;font-size:11px"></pre>
<script>
  ${POST_REPORT}
  var instance = Math.random().toString(36).slice(2);
  var ask = ${scriptJson(ask === "read" ? "read" : null)};
  var onlyFiles = ${scriptJson(accept === "files")};
  var carry = ${scriptJson(typeof carry === "string" ? carry : "")};
  document.getElementById("carry").addEventListener("dragstart", function (event) {
    event.dataTransfer.setData("text/uri-list", carry);
    event.dataTransfer.setData("text/plain", carry);
  });
  function hex(buffer) {
    return Array.prototype.map
      .call(new Uint8Array(buffer), function (b) { return ("0" + b.toString(16)).slice(-2); })
      .join("");
  }
  function describe(file) {
    return file.arrayBuffer().then(function (bytes) {
      return crypto.subtle.digest("SHA-256", bytes).then(function (digest) {
        return { name: file.name, type: file.type, size: file.size, sha256: hex(digest) };
      });
    });
  }
  function targetOf(event) {
    var at = event.target && event.target.nodeType === 1 ? event.target : event.target.parentElement;
    var owner = at && at.closest ? at.closest("[id]") : null;
    return owner ? owner.id : "";
  }
  function tell(phase, event, data) {
    var items = [];
    if (data && data.items) {
      for (var i = 0; i < data.items.length; i++)
        items.push({ kind: data.items[i].kind, type: data.items[i].type });
    }
    var files = data && data.files ? Array.prototype.slice.call(data.files) : [];
    var payload = {
      phase: phase,
      instance: instance,
      target: targetOf(event),
      trusted: event.isTrusted,
      types: data ? Array.prototype.slice.call(data.types) : [],
      items: items,
      text: data ? data.getData("text/plain") : "",
    };
    Promise.all(files.map(describe)).then(
      function (described) { payload.files = described; return postReport(payload); },
      function (err) { payload.files = []; payload.error = String(err); return postReport(payload); },
    );
  }
  document.addEventListener("paste", function (event) {
    tell("paste", event, event.clipboardData);
  });
  ["area", "editable"].forEach(function (id) {
    document.getElementById(id).addEventListener("input", function (event) {
      var box = event.target;
      postReport({
        phase: "input",
        instance: instance,
        target: id,
        text: id === "area" ? box.value : box.innerText,
        html: id === "area" ? "" : box.innerHTML,
      });
    });
  });
  // A drop is offered only where the page says it takes one.
  var overSeen = false;
  document.addEventListener("dragover", function (event) {
    var data = event.dataTransfer;
    var types = Array.prototype.slice.call(data.types);
    if (!overSeen) {
      overSeen = true;
      var items = Array.prototype.map.call(data.items, function (item) {
        return { kind: item.kind, type: item.type };
      });
      postReport({ phase: "dragover", instance: instance, types: types, items: items });
    }
    if (!onlyFiles || types.indexOf("Files") >= 0) event.preventDefault();
  });
  document.addEventListener("drop", function (event) {
    overSeen = false;
    event.preventDefault();
    tell("drop", event, event.dataTransfer);
  });
  function askOnItsOwn() {
    var area = document.getElementById("area");
    area.focus();
    var command;
    try { command = document.execCommand("paste"); } catch (err) { command = "error " + err.name; }
    var read = navigator.clipboard && navigator.clipboard.read
      ? navigator.clipboard.read().then(
          function (items) {
            return Promise.all(items.map(function (item) { return item.types.join(","); }))
              .then(function (types) { return "items " + types.join(";"); });
          },
          function (err) { return "refused " + err.name; })
      : Promise.resolve("missing");
    return read.then(function (outcome) {
      return postReport({ phase: "asked", instance: instance, read: outcome, execCommand: command });
    });
  }
  window.addEventListener("load", function () {
    postReport({ phase: "loaded", instance: instance }).then(function () {
      if (ask === "read") askOnItsOwn();
    });
  });
</script>`,
  );
}

function escapeAttribute(text) {
  return text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
}

export function notFoundPage() {
  return layout(
    "Bulunamadı",
    `<main style="margin:auto;text-align:center"><h1>Bulunamadı</h1>
<p class="muted" style="margin:0">Aradığın sayfa bu sunucuda yok.</p></main>`,
  );
}
