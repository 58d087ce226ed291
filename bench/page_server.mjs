// The page every program under test opens: "/" with one external script that
// reports back as soon as it runs and then polls the notification feed. The server stamps every request on arrival,
// on the benchmark's own clock, so that the page's times need no clock of theirs.
import http from "node:http";
import { performance } from "node:perf_hooks";

// With ?animate=1 the page also keeps a spinner turning and scrolls a long list
// without end: what a busy service page costs once it is shown.
const ANIMATED = `
    <style>
      .spin { width: 40px; height: 40px; border: 4px solid #ccc; border-top-color: #36f;
              border-radius: 50%; animation: spin 0.8s linear infinite; position: fixed; }
      @keyframes spin { to { transform: rotate(360deg); } }
      li { padding: 6px; border-bottom: 1px solid #eee; }
    </style>
    <div class="spin"></div>
    <ol>${Array.from({ length: 400 }, (_, i) => `<li>İleti ${i}: ajan filosu çalışıyor</li>`).join("")}</ol>`;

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
  // The service's notification feed, every 10 s as the shell's page bridge polls it: in the
  // peers, where no bridge runs, the page polls it itself, so that every program does the same.
  if (!window.__KABUK__) {
    const poll = () =>
      fetch("/api/notifications", { cache: "no-store", credentials: "include" }).then((r) => r.json());
    setInterval(poll, 10000);
  }
  if (location.search.includes("animate")) {
    const step = () => {
      const end = document.documentElement.scrollHeight - innerHeight;
      scrollTo(0, scrollY >= end ? 0 : scrollY + 3);
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }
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
    const [path, query = ""] = req.url.split("?");
    const isolate = query.includes("roundtrip") || req.headers.referer?.includes("roundtrip");
    this.requests.push({ time, method: req.method, path });
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      const send = (status, type, text) => {
        const headers = { "Content-Type": type, "Cache-Control": "no-store" };
        if (isolate) {
          // Cross-origin isolation gives performance.now() the fine resolution the
          // round-trip times need. Only there: it makes WebKit start the page in a
          // process of its own, which the start-up figures must not include.
          headers["Cross-Origin-Opener-Policy"] = "same-origin";
          headers["Cross-Origin-Embedder-Policy"] = "require-corp";
        }
        res.writeHead(status, headers);
        res.end(text);
      };
      if (path === "/") {
        const page = query.includes("animate")
          ? PAGE.replace("</body>", `${ANIMATED}</body>`)
          : PAGE;
        send(200, "text/html; charset=utf-8", page);
      } else if (path === "/app.js") send(200, "text/javascript", APP);
      else if (path === "/ready" || path === "/api/health") send(200, "text/plain", "ok");
      else if (path === "/api/notifications") send(200, "application/json", '{"items":[]}');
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
