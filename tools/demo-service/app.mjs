// Request handling of the demo service, shared by every port it listens on.

import * as pages from "./pages.mjs";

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
    const route = `${isRead(req.method) ? "GET" : req.method} ${url.pathname}`;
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
      case "GET /__demo/loop":
        return send(res, 200, HTML_TYPE, pages.loopPage(), OPEN);
      case "GET /__demo/large-calls": {
        const q = (name) => url.searchParams.get(name);
        const page = pages.largeCallsPage(q("cmd"), q("mb"), q("count"), q("delay"));
        return send(res, 200, HTML_TYPE, page, OPEN);
      }
      case "GET /__demo/browse":
        return send(res, 200, HTML_TYPE, pages.browsePage(url.searchParams.get("n")), OPEN);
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

  function service(req, res, url, body) {
    const route = `${isRead(req.method) ? "GET" : req.method} ${url.pathname}`;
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
      case "GET /projeler":
        return send(res, 200, HTML_TYPE, pages.projectsPage());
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
