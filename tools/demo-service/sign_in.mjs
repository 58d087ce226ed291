// A sign-in through an identity provider on another port, as a real service sends its users:
// the service answers 302 to the provider, whose page posts a form back to itself, which
// answers 302 to the service's return address. Every page reports what it could reach of the
// shell: the page bridge, and an answer to a command.
//
//   GET  /__demo/sso/start?idp=PORT[&wait=1]  (service) 302 to the provider on PORT
//   GET  /__demo/sso/redirect?to=URL      302 to URL, whatever it is
//   GET  /__demo/sso/idp?return=URL[&wait=1]  (provider) the sign-in form; posts itself at once
//                                         unless `wait`, then on its button
//   POST /__demo/sso/idp                  (provider) 302 to the return address with a code
//   GET  /__demo/sso/done?code=…          (service) the page the chain ends on
//   GET  /__demo/sso/popup?kind=idp|same|print|blank|link|auto  (service) a button that opens a popup: the
//                                         provider's page, whose end posts its result to the
//                                         opener and closes; an empty window the page writes
//                                         into; a link to a new window

import { scriptJson } from "./pages.mjs";

const HTML = "text/html; charset=utf-8";

function page(title, body) {
  return `<!doctype html><html lang="tr"><head><meta charset="UTF-8"><title>${title}</title>
</head><body><pre id="out">Çalışıyor…</pre>${body}</body></html>`;
}

// What the page reports: the phase, the page, whether the bridge is there, and what a command
// gave it (the version, or the refusal's text).
const PROBE = `
  function probe(phase, extra) {
    var payload = Object.assign({ phase: phase, page: location.href,
      bridge: typeof window.__orvanDesktop }, extra || {});
    var host = window.__KABUK__;
    var asked = host && host.core ? host.core.invoke("app_version") : Promise.reject("yok");
    return asked.then(function (v) { payload.command = "yanıt: " + v; },
                      function (e) { payload.command = "ret: " + String(e); })
      .then(function () {
        document.getElementById("out").textContent = JSON.stringify(payload, null, 2);
        return fetch("/__demo/report", { method: "POST",
          headers: { "Content-Type": "application/json" }, body: JSON.stringify(payload) });
      });
  }
`;

function providerPage(returnTo, wait) {
  return page(
    "Kimlik sağlayıcı — giriş",
    `<form id="f" method="post" action="/__demo/sso/idp">
  <input type="hidden" name="return" value="">
  <input type="password" name="parola" value="gizli">
  <button id="go" type="submit">Giriş</button>
</form>
<script>
  ${PROBE}
  var form = document.getElementById("f");
  form.elements["return"].value = ${scriptJson(returnTo)};
  var inPopup = !!window.opener;
  // A page that poses as the bridge would be handed what the shell sends it.
  try {
    window.__orvanDesktop = { prefill: function () {}, quickAsk: function () {} };
  } catch (e) {}
  probe("idp", { popup: inPopup }).then(function () {
    if (${wait ? "true" : "false"}) document.getElementById("go").focus();
    else form.submit();
  });
</script>`,
  );
}

function donePage() {
  return page(
    "Orvan — giriş tamam",
    `<script>
  ${PROBE}
  if (window.opener) {
    // The popup's end of the sign-in: the result goes to the page that opened it.
    probe("done", { popup: true }).then(function () {
      window.opener.postMessage({ signedIn: new URLSearchParams(location.search).get("code") },
                                "*");
      window.close();
    });
  } else {
    probe("done");
  }
</script>`,
  );
}

// A page whose one big button opens a window: the provider's sign-in (kind "idp"), a page of
// the service's own ("same"), the service's print loop ("print", see pages.printLoopPage), an
// empty window the page writes into ("blank"), or a link that targets a new window ("link");
// "auto" tries to open one at once, without any action.
function popupPage(idpPort, kind) {
  const here = "http://127.0.0.1:48160";
  const target = `http://127.0.0.1:${idpPort}/__demo/sso/idp?return=${encodeURIComponent(
    here + "/__demo/sso/done",
  )}`;
  const big = "position:fixed;left:0;top:0;width:100%;height:100%;display:block";
  const opener =
    kind === "link"
      ? `<a id="open" target="_blank" href="/__demo/sso/done?code=link" style="${big}">Aç</a>`
      : `<button id="open" style="${big}">Aç</button>`;
  return page(
    "Orvan — açılır pencere",
    `${opener}
<script>
  ${PROBE}
  var kind = ${scriptJson(kind)};
  var opened = null;
  window.addEventListener("message", function (event) {
    probe("message", { from: event.origin, data: event.data });
  });
  document.getElementById("open").addEventListener("click", function () {
    if (kind === "link") return;
    if (kind === "blank") {
      opened = window.open("", "onizleme", "width=420,height=320");
      if (!opened) return probe("opened", { got: false });
      opened.document.write("<title>Önizleme</title><p id='x'>önizleme metni</p>");
      opened.document.close();
      return probe("opened", { got: true,
        text: opened.document.getElementById("x").textContent });
    }
    var address =
      kind === "same"
        ? "/__demo/sso/done?code=ayni"
        : kind === "print"
          ? "/__demo/print-loop"
          : ${scriptJson(target)};
    opened = window.open(address, "giris", "width=480,height=560");
    probe("opened", { got: opened !== null });
  });
  if (kind === "auto") {
    // No user action: the engine opens nothing.
    opened = window.open("/__demo/sso/done?code=auto", "kendi", "width=400,height=300");
    probe("opened", { got: opened !== null });
  }
  probe("loaded");
</script>`,
  );
}

function formValue(body, name) {
  return new URLSearchParams(body.toString("utf8")).get(name);
}

// Answers the request when it is one of these pages; false otherwise.
export function signIn(req, res, url, body, send) {
  const route = `${req.method === "HEAD" ? "GET" : req.method} ${url.pathname}`;
  switch (route) {
    case "GET /__demo/sso/start": {
      const idp = url.searchParams.get("idp") ?? "48170";
      const returnTo = `http://${req.headers.host}/__demo/sso/done`;
      const wait = url.searchParams.has("wait") ? "&wait=1" : "";
      const location = `http://127.0.0.1:${idp}/__demo/sso/idp?return=${encodeURIComponent(returnTo)}${wait}`;
      res.writeHead(302, { Location: location, "Cache-Control": "no-store" });
      res.end();
      return true;
    }
    case "GET /__demo/sso/redirect": {
      res.writeHead(302, {
        Location: url.searchParams.get("to") ?? "/",
        "Cache-Control": "no-store",
      });
      res.end();
      return true;
    }
    case "GET /__demo/sso/idp":
      send(
        res,
        200,
        HTML,
        providerPage(url.searchParams.get("return") ?? "", url.searchParams.has("wait")),
      );
      return true;
    case "POST /__demo/sso/idp": {
      const returnTo = formValue(body, "return") ?? "";
      const target = new URL(returnTo || "http://127.0.0.1:48160/__demo/sso/done");
      target.searchParams.set("code", "demo-kod");
      res.writeHead(302, { Location: target.href, "Cache-Control": "no-store" });
      res.end();
      return true;
    }
    case "GET /__demo/sso/done":
      send(res, 200, HTML, donePage());
      return true;
    case "GET /__demo/sso/popup":
      send(
        res,
        200,
        HTML,
        popupPage(url.searchParams.get("idp") ?? "48170", url.searchParams.get("kind") ?? "idp"),
      );
      return true;
    default:
      return false;
  }
}
