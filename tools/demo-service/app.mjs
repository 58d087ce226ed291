// Request handling of the demo service, shared by every port it listens on.

import * as pages from "./pages.mjs";
import { signIn as providerSignIn } from "./sign_in.mjs";
import { LOGIN_COOKIE, LOGIN_MAX_AGE, SESSION_COOKIE, parseCookies } from "./state.mjs";

const JSON_TYPE = "application/json; charset=utf-8";
const HTML_TYPE = "text/html; charset=utf-8";
const MAX_BODY = 32 * 1024 * 1024;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new Error("body too large"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function send(res, status, type, body, extra = {}) {
  res.writeHead(status, {
    "Content-Type": type,
    "Cache-Control": "no-store",
    ...extra,
  });
  res.end(body);
}

const sendJson = (res, status, value, extra) =>
  send(res, status, JSON_TYPE, JSON.stringify(value), extra);

// The harness reads and resets the record from other origins (the shell's pages).
const OPEN = { "Access-Control-Allow-Origin": "*" };

// Service paths whose answers a test may replace with a fault.
const FAULTABLE = ["/api/chat", "/api/notifications", "/api/upload"];

function parseJson(body) {
  try {
    return { value: JSON.parse(body.toString("utf8")) };
  } catch {
    return { error: "invalid JSON" };
  }
}

// {path, status, body?, type?}: body is sent as it is (so it may be no JSON at
// all); {path, drop: true} closes the connection without an answer; {path}
// alone clears. Answers the fault to keep, null to clear, or {error}.
export function readFault(value) {
  if (value === null || typeof value !== "object" || Array.isArray(value))
    return { error: "expected an object" };
  if (!FAULTABLE.includes(value.path))
    return { error: `path must be one of ${FAULTABLE.join(", ")}` };
  if (value.drop === true) return { fault: { drop: true } };
  if (value.status === undefined || value.status === null) return { fault: null };
  if (!Number.isInteger(value.status) || value.status < 200 || value.status > 599)
    return { error: "status must be an integer in 200..599" };
  for (const key of ["body", "type"])
    if (value[key] !== undefined && typeof value[key] !== "string")
      return { error: `${key} must be a string` };
  return {
    fault: { status: value.status, body: value.body, type: value.type },
  };
}

// The bytes of every demo file of `size` bytes: a fixed pattern, so that a test can check them.
export function demoFileBytes(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) & 0xff;
  return bytes;
}

export function createHandler({ store, state, healthStatus = 200 }) {
  const isRead = (method) => method === "GET" || method === "HEAD";

  async function harness(req, res, url, port, body) {
    const refuse = (error) => sendJson(res, 400, { ok: false, error }, OPEN);
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        ...OPEN,
        "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
        "Access-Control-Allow-Headers": "Content-Type",
      });
      return res.end();
    }
    if (url.pathname.startsWith("/__demo/sso/") && providerSignIn(req, res, url, body, send))
      return;
    const route = `${isRead(req.method) ? "GET" : req.method} ${url.pathname}`;
    // The ask is in the path: a link of the shell can lead there (it keeps no query).
    const permission = /^GET \/__demo\/permission\/([a-z]+)$/.exec(route);
    if (permission) return send(res, 200, HTML_TYPE, pages.permissionPage(permission[1]), OPEN);
    // The same page of another loopback port, in a frame.
    const framed = /^GET \/__demo\/permission-frame\/(\d+)\/([a-z]+)$/.exec(route);
    if (framed) {
      const src = `http://127.0.0.1:${framed[1]}/__demo/permission/${framed[2]}`;
      return send(res, 200, HTML_TYPE, pages.framePage(src), OPEN);
    }
    // The page asking for itself, with a frame of another loopback port (or its own) below it
    // that asks for the same.
    const paired = /^GET \/__demo\/permission-pair\/(\d+)\/([a-z]+)$/.exec(route);
    if (paired) {
      const src = `http://127.0.0.1:${paired[1]}/__demo/permission/${paired[2]}`;
      return send(res, 200, HTML_TYPE, pages.permissionPage(paired[2], src), OPEN);
    }
    // Downloads without a user's action: a page leading itself to one, the same in a frame of
    // HOST (another origin when it is not the page's), or a page saving COUNT files.
    const go = /^GET \/__demo\/download-go\/([^/]+)$/.exec(route);
    if (go) return send(res, 200, HTML_TYPE, pages.downloadGoPage(decodeURIComponent(go[1])), OPEN);
    const frameGo = /^GET \/__demo\/frame-go\/(localhost|127\.0\.0\.1)\/([^/]+)$/.exec(route);
    if (frameGo) {
      const src = `http://${frameGo[1]}:${req.socket.localPort}/__demo/download-go/${frameGo[2]}`;
      return send(res, 200, HTML_TYPE, pages.framePage(src), OPEN);
    }
    const many = /^GET \/__demo\/download-many\/(\d+)\/([^/]+)$/.exec(route);
    if (many) {
      const page = pages.downloadManyPage(many[1], decodeURIComponent(many[2]));
      return send(res, 200, HTML_TYPE, page, OPEN);
    }
    switch (route) {
      case "GET /__demo/requests":
        return sendJson(res, 200, store.requests(), OPEN);
      case "GET /__demo/reports":
        return sendJson(res, 200, store.reports(), OPEN);
      case "POST /__demo/reset":
        return sendJson(
          res,
          200,
          { ok: true, cleared: { ...store.reset(), ...state.reset() } },
          OPEN,
        );
      case "POST /__demo/report": {
        const { value, error } = parseJson(body);
        if (error) return refuse(error);
        store.recordReport({ port, report: value });
        return sendJson(res, 200, { ok: true }, OPEN);
      }
      case "GET /__demo/notifications":
        return sendJson(res, 200, state.notifications(), OPEN);
      case "POST /__demo/notifications": {
        // One item, or an array of items given oldest first; stored as they
        // are, so tests can also feed items without id or null entries.
        const { value, error } = parseJson(body);
        if (error) return refuse(error);
        const items = Array.isArray(value) ? value : [value];
        if (!Array.isArray(value) && (value === null || typeof value !== "object"))
          return refuse("expected an item object or an array of items");
        return sendJson(res, 200, { ok: true, count: state.addNotifications(items) }, OPEN);
      }
      case "POST /__demo/files": {
        const { value, error } = parseJson(body);
        if (error) return refuse(error);
        if (!value || typeof value !== "object") return refuse("an object of file descriptions");
        for (const [key, how] of Object.entries(value)) files.set(key, how);
        return sendJson(res, 200, { ok: true, files: files.size }, OPEN);
      }
      case "POST /__demo/login": {
        const { value, error } = parseJson(body);
        if (error) return refuse(error);
        if (typeof value?.loggedIn !== "boolean") return refuse("loggedIn must be true or false");
        state.setLoggedIn(value.loggedIn);
        return sendJson(res, 200, { ok: true, loggedIn: value.loggedIn }, OPEN);
      }
      case "GET /__demo/uploads":
        return sendJson(res, 200, state.uploads(), OPEN);
      case "POST /__demo/upload": {
        const { value, error } = parseJson(body);
        if (error) return refuse(error);
        const text = value?.error;
        if (text !== null && typeof text !== "string")
          return refuse("error must be a string or null");
        state.setUploadError(text || null);
        return sendJson(res, 200, { ok: true, error: text || null }, OPEN);
      }
      case "POST /__demo/fault": {
        const { value, error } = parseJson(body);
        if (error) return refuse(error);
        const { fault, error: why } = readFault(value);
        if (why) return refuse(why);
        state.setFault(value.path, fault);
        return sendJson(res, 200, { ok: true, path: value.path, fault }, OPEN);
      }
      case "GET /__demo/commands":
        return send(res, 200, HTML_TYPE, pages.commandsPage(url.searchParams.get("calls")), OPEN);
      case "GET /__demo/rounds":
        return send(res, 200, HTML_TYPE, pages.roundsPage(process.getuid?.() ?? null), OPEN);
      // The same page, which a browser may keep in its cache for an hour.
      case "GET /__demo/rounds-cached":
        return send(res, 200, HTML_TYPE, pages.roundsPage(process.getuid?.() ?? null), {
          ...OPEN,
          "Cache-Control": "max-age=3600",
        });
      case "GET /__demo/loop":
        return send(res, 200, HTML_TYPE, pages.loopPage(), OPEN);
      case "GET /__demo/large-calls": {
        const q = (name) => url.searchParams.get(name);
        const page = pages.largeCallsPage(q("cmd"), q("mb"), q("count"), q("delay"));
        return send(res, 200, HTML_TYPE, page, OPEN);
      }
      case "GET /__demo/menu":
        return send(res, 200, HTML_TYPE, pages.menuPage(url.searchParams.get("link")), OPEN);
      case "GET /__demo/browse":
        return send(res, 200, HTML_TYPE, pages.browsePage(url.searchParams.get("n")), OPEN);
      case "GET /__demo/paste":
        return send(
          res,
          200,
          HTML_TYPE,
          pages.pastePage(
            url.searchParams.get("ask"),
            url.searchParams.get("carry"),
            url.searchParams.get("accept"),
          ),
          OPEN,
        );
      case "GET /__demo/print-loop":
        return send(res, 200, HTML_TYPE, pages.printLoopPage(url.searchParams.get("how")), OPEN);
      case "GET /__demo/frame":
        return send(res, 200, HTML_TYPE, pages.framePage(url.searchParams.get("src")), OPEN);
      case "GET /__demo/navigate":
        return send(
          res,
          200,
          HTML_TYPE,
          pages.navigatePage(url.searchParams.get("to"), url.searchParams.get("how")),
          OPEN,
        );
      default:
        return send(res, 404, HTML_TYPE, pages.notFoundPage(), OPEN);
    }
  }

  function chat(res, body) {
    if (!state.loggedIn) return sendJson(res, 401, { error: "giriş gerekli" });
    const { value } = parseJson(body);
    if (typeof value?.message !== "string" || typeof value?.session_id !== "string")
      return sendJson(res, 400, {
        error: "session_id ve message metin olmalı",
      });
    return sendJson(res, 200, state.answer(value.message));
  }

  function upload(req, res, url, body) {
    if (!state.loggedIn) return sendJson(res, 401, { ok: false, error: "giriş gerekli" });
    if (state.uploadError) return sendJson(res, 200, { ok: false, error: state.uploadError });
    const session = url.searchParams.get("session");
    const name = url.searchParams.get("name");
    if (!session || !name)
      return sendJson(res, 400, {
        ok: false,
        error: "session ve name gerekli",
      });
    // Only the last path segment: the name must not point anywhere else.
    const stored = name.split(/[\\/]/).pop() || "dosya";
    state.addUpload({
      session,
      name: stored,
      type: req.headers["content-type"] ?? "",
      bytes: body,
    });
    return sendJson(res, 200, { ok: true, name: stored });
  }

  // A file the service offers for download at /dosya/KEY: `size` bytes (default 4096) of a
  // fixed pattern, named by `as` (default: KEY) in Content-Disposition, sent `chunk` bytes every
  // `every` ms when both are given (a large, slow one). The values come from the description posted for
  // KEY to /__demo/files, else from the query.
  const files = new Map();
  function file(req, res, url) {
    const key = decodeURIComponent(url.pathname.slice("/dosya/".length));
    const how = files.get(key) ?? {};
    const param = (name, fallback) => how[name] ?? url.searchParams.get(name) ?? fallback;
    const size = Math.max(0, Math.min(Number(param("size", 4096)), 256 << 20));
    const name = String(param("as", key));
    const chunk = Number(param("chunk", 0));
    const every = Number(param("every", 0));
    res.writeHead(200, {
      "Content-Type": "application/octet-stream",
      "Content-Length": String(size),
      "Content-Disposition": `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
      "Cache-Control": "no-store",
    });
    const bytes = demoFileBytes(size);
    if (!(chunk > 0 && every > 0)) return res.end(bytes);
    let sent = 0;
    const timer = setInterval(() => {
      const piece = bytes.subarray(sent, sent + chunk);
      sent += piece.length;
      if (sent >= size) {
        clearInterval(timer);
        res.end(piece);
      } else {
        res.write(piece);
      }
    }, every);
    req.socket.on("close", () => clearInterval(timer));
  }

  // A sign-in as a real service makes one: a lasting HttpOnly login cookie (Max-Age) and one
  // that ends with the browser, then on to the page that tells who is signed in.
  function signIn(res) {
    const { login, session } = state.signIn();
    res.writeHead(303, {
      Location: "/oturum",
      "Cache-Control": "no-store",
      "Set-Cookie": [
        `${LOGIN_COOKIE}=${login}; Max-Age=${LOGIN_MAX_AGE}; Path=/; HttpOnly; SameSite=Lax`,
        `${SESSION_COOKIE}=${session}; Path=/; HttpOnly; SameSite=Lax`,
      ],
    });
    res.end();
  }

  function service(req, res, url, body) {
    const route = `${isRead(req.method) ? "GET" : req.method} ${url.pathname}`;
    if (isRead(req.method) && url.pathname.startsWith("/dosya/")) return file(req, res, url);
    const fault = state.fault(url.pathname);
    if (fault?.drop) return req.socket.destroy();
    if (fault)
      return fault.body === undefined
        ? sendJson(res, fault.status, { error: "demo arıza" })
        : send(res, fault.status, fault.type ?? "text/html; charset=utf-8", fault.body);
    switch (route) {
      case "GET /api/health":
        return sendJson(res, healthStatus, { ok: true });
      case "POST /api/demo-sent":
        return sendJson(res, 200, { ok: true });
      case "POST /api/chat":
        return chat(res, body);
      case "GET /api/notifications":
        if (!state.loggedIn) return sendJson(res, 401, { error: "giriş gerekli" });
        return sendJson(res, 200, { items: state.notifications() });
      case "POST /api/upload":
        return upload(req, res, url, body);
      case "GET /":
      case "GET /desktop":
        return send(res, 200, HTML_TYPE, pages.chatPage());
      case "GET /studio":
        return send(res, 200, HTML_TYPE, pages.studioPage());
      case "GET /gorsel.png":
        return send(res, 200, "image/png", pages.PICTURE_PNG);
      case "GET /projeler":
        return send(res, 200, HTML_TYPE, pages.projectsPage());
      case "GET /giris":
        return signIn(res);
      case "GET /oturum":
        return send(
          res,
          200,
          HTML_TYPE,
          pages.sessionPage(state.signedIn(parseCookies(req.headers.cookie)), {
            cached: url.searchParams.has("onbellek"),
          }),
        );
      case "GET /onbellek.js":
        // Kept by a browser's HTTP cache for a day.
        return send(res, 200, "text/javascript", pages.CACHED_SCRIPT, {
          "Cache-Control": "max-age=86400",
        });
      default:
        return send(res, 404, HTML_TYPE, pages.notFoundPage());
    }
  }

  return async function handle(req, res) {
    const port = req.socket.localPort;
    let body;
    try {
      body = await readBody(req);
    } catch {
      return send(res, 413, "text/plain; charset=utf-8", "too large");
    }
    const url = new URL(req.url, "http://demo.invalid");
    if (url.pathname.startsWith("/__demo/")) return harness(req, res, url, port, body);
    store.recordRequest({
      port,
      method: req.method,
      path: req.url,
      headers: req.headers,
      body,
    });
    return service(req, res, url, body);
  };
}
