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

export function createHandler({ store, healthStatus = 200 }) {
  const isRead = (method) => method === "GET" || method === "HEAD";

  async function harness(req, res, url, port, body) {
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
        return sendJson(res, 200, { ok: true, cleared: store.reset() }, OPEN);
      case "POST /__demo/report": {
        let report;
        try {
          report = JSON.parse(body.toString("utf8"));
        } catch {
          return sendJson(res, 400, { ok: false, error: "invalid JSON" }, OPEN);
        }
        store.recordReport({ port, report });
        return sendJson(res, 200, { ok: true }, OPEN);
      }
      case "GET /__demo/commands":
        return send(
          res,
          200,
          HTML_TYPE,
          pages.commandsPage(url.searchParams.get("calls")),
          OPEN,
        );
      case "GET /__demo/frame":
        return send(
          res,
          200,
          HTML_TYPE,
          pages.framePage(url.searchParams.get("src")),
          OPEN,
        );
      default:
        return send(res, 404, HTML_TYPE, pages.notFoundPage(), OPEN);
    }
  }

  function service(req, res, url) {
    const route = `${isRead(req.method) ? "GET" : req.method} ${url.pathname}`;
    switch (route) {
      case "GET /api/health":
        return sendJson(res, healthStatus, { ok: true });
      case "POST /api/demo-sent":
        return sendJson(res, 200, { ok: true });
      case "GET /":
      case "GET /desktop":
        return send(res, 200, HTML_TYPE, pages.chatPage());
      case "GET /studio":
        return send(res, 200, HTML_TYPE, pages.studioPage());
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
    if (url.pathname.startsWith("/__demo/"))
      return harness(req, res, url, port, body);
    store.recordRequest({
      port,
      method: req.method,
      path: req.url,
      headers: req.headers,
      body,
    });
    return service(req, res, url);
  };
}
