// The page every program under test opens: "/" with one external script that
// reports back as soon as it runs. The server stamps every request on arrival,
// on the benchmark's own clock, so that the page's times need no clock of theirs.
import http from "node:http";
import { performance } from "node:perf_hooks";

const PAGE = `<!doctype html>
<html lang="tr">
  <head>
    <meta charset="utf-8" />
    <title>Orvan bench</title>
    <script src="/app.js"></script>
  </head>
  <body>
    <h1>Orvan</h1>
    <p>Sohbet et, ajan filosu yazılımını yazsın.</p>
  </body>
</html>
`;

// Reports "ready", then, when asked with ?roundtrip=N and the shell's host
// object is there, times N host calls one after the other (after a short
// warm-up) and reports their durations in milliseconds.
const APP = `
(async () => {
  await fetch("/ready", { method: "POST", cache: "no-store" });
  const count = Number(new URLSearchParams(location.search).get("roundtrip") || 0);
  const core = window.__KABUK__ && window.__KABUK__.core;
  if (!count || !core) return;
  for (let i = 0; i < 100; i++) await core.invoke("app_version", {});
  const times = [];
  for (let i = 0; i < count; i++) {
    const t = performance.now();
    await core.invoke("app_version", {});
    times.push(performance.now() - t);
  }
  await fetch("/roundtrip", {
    method: "POST",
    body: JSON.stringify({ isolated: self.crossOriginIsolated, times }),
  });
})();
`;

export class PageServer {
  constructor(port) {
    this.port = port;
    this.requests = [];
    this.roundTrips = null;
    this.server = http.createServer((req, res) => this.#handle(req, res));
  }

  get url() {
    return `http://127.0.0.1:${this.port}/`;
  }

  async start() {
    await new Promise((resolve, reject) => {
      this.server.once("error", reject);
      this.server.listen(this.port, "127.0.0.1", resolve);
    });
  }

  stop() {
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(resolve));
  }

  reset() {
    this.requests = [];
    this.roundTrips = null;
  }

  // The first request for `path` (any path when null) at or after `since`.
  first(path, since) {
    return this.requests.find((r) => r.time >= since && (path === null || r.path === path));
  }

  #handle(req, res) {
    const time = performance.now();
    const path = req.url.split("?")[0];
    this.requests.push({ time, method: req.method, path });
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      const send = (status, type, text) => {
        res.writeHead(status, {
          "Content-Type": type,
          "Cache-Control": "no-store",
          // Cross-origin isolation: WebKit then gives performance.now() a fine
          // resolution, which the round-trip times need.
          "Cross-Origin-Opener-Policy": "same-origin",
          "Cross-Origin-Embedder-Policy": "require-corp",
        });
        res.end(text);
      };
      if (path === "/") send(200, "text/html; charset=utf-8", PAGE);
      else if (path === "/app.js") send(200, "text/javascript", APP);
      else if (path === "/ready" || path === "/api/health") send(200, "text/plain", "ok");
      else if (path === "/roundtrip") {
        try {
          this.roundTrips = JSON.parse(body);
        } catch {
          this.roundTrips = [];
        }
        send(200, "text/plain", "ok");
      } else send(404, "text/plain", "not found");
    });
  }
}
