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

// The data-filled profile (bench.mjs --profiles data): what a user's profile holds after some
// weeks with a service, the same for every program. /fill on 127.0.0.1 sets COOKIES_PER_HOST
// lasting cookies, fills local storage, IndexedDB (INDEXEDDB_BYTES) and the HTTP cache
// (ASSETS × ASSET_BYTES, cacheable for a year), then goes on to /fill on localhost, which sets
// as many cookies there and posts /filled with what the page made.
export const COOKIES_PER_HOST = 150;
export const INDEXEDDB_BYTES = 4 << 20;
export const LOCAL_STORAGE_BYTES = 200 << 10;
export const ASSETS = 32;
export const ASSET_BYTES = 128 << 10;

// A year, as a service's login and preferences cookies last.
const COOKIE_MAX_AGE = 365 * 24 * 3600;

// Bytes that do not compress: a fixed pseudo-random sequence per seed.
function noise(length, seed) {
  const bytes = Buffer.alloc(length);
  let x = (seed * 2654435761) >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    bytes[i] = 0x61 + (x % 26);
  }
  return bytes;
}

function fillCookies(host) {
  const prefix = host.startsWith("localhost") ? "l" : "s";
  return Array.from({ length: COOKIES_PER_HOST }, (_, i) => {
    const name = `${prefix}${String(i).padStart(3, "0")}`;
    // Values of 16 to 64 characters, some HttpOnly, as sign-ins, preferences and analytics mix.
    const value = noise(16 + ((i * 7) % 49), i + 1).toString("latin1");
    return `${name}=${value}; Max-Age=${COOKIE_MAX_AGE}; Path=/${i % 3 ? "" : "; HttpOnly"}`;
  });
}

const FILL_PAGE = `<!doctype html>
<html lang="tr">
  <head><meta charset="utf-8" /><title>Orvan bench: profil</title></head>
  <body>
    <p>Profil dolduruluyor…</p>
    <script>
      (async () => {
        const text = (length, seed) => {
          let x = seed * 2654435761 >>> 0 || 1, s = "";
          for (let i = 0; i < length; i++) {
            x ^= x << 13; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
            s += String.fromCharCode(97 + (x % 26));
          }
          return s;
        };
        if (location.hostname === "localhost") {
          await fetch("/filled", { method: "POST", body: JSON.stringify({ cookies: document.cookie.split(";").length }) });
          return;
        }
        for (let i = 0; i < ${LOCAL_STORAGE_BYTES >> 12}; i++) localStorage.setItem("k" + i, text(4096, i + 1));
        const db = await new Promise((resolve, reject) => {
          const open = indexedDB.open("orvan-bench", 1);
          open.onupgradeneeded = () => open.result.createObjectStore("items");
          open.onsuccess = () => resolve(open.result);
          open.onerror = () => reject(open.error);
        });
        await new Promise((resolve, reject) => {
          const tx = db.transaction("items", "readwrite");
          for (let i = 0; i < ${INDEXEDDB_BYTES >> 15}; i++) tx.objectStore("items").put(text(32768, i + 7), i);
          tx.oncomplete = resolve;
          tx.onerror = () => reject(tx.error);
        });
        db.close();
        await Promise.all(
          Array.from({ length: ${ASSETS} }, (_, i) => fetch("/asset/" + i).then((r) => r.arrayBuffer())),
        );
        // The cache writes its entries a moment after the bodies have arrived.
        await new Promise((r) => setTimeout(r, 1000));
        location.href = "http://localhost:" + location.port + "/fill";
      })();
    </script>
  </body>
</html>
`;

export class PageServer {
  constructor(port) {
    this.port = port;
    this.requests = [];
    this.roundTrips = null;
    this.filled = null;
    // A filled profile sends its cookies with every request: more header than Node's default.
    this.server = http.createServer({ maxHeaderSize: 64 << 10 }, (req, res) =>
      this.#handle(req, res),
    );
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
    this.filled = null;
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
      const send = (status, type, text, extra = {}) => {
        const headers = { "Content-Type": type, "Cache-Control": "no-store", ...extra };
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
      else if (path === "/fill")
        send(200, "text/html; charset=utf-8", FILL_PAGE, {
          "Set-Cookie": fillCookies(req.headers.host ?? ""),
        });
      else if (/^\/asset\/\d+$/.test(path)) {
        send(200, "application/octet-stream", noise(ASSET_BYTES, Number(path.slice(7)) + 1000), {
          "Cache-Control": "public, max-age=31536000",
        });
      } else if (path === "/filled") {
        this.filled = body;
        send(200, "text/plain", "ok");
      } else if (path === "/ready" || path === "/api/health") send(200, "text/plain", "ok");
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
