#!/usr/bin/env node
// A small local stand-in for the Orvan service.
//
// node tools/demo-service/server.mjs [--host 127.0.0.1] --port 48160 [--port 48161 …]
//                                    [--health-status 200]
//                                    [--tls-port 48443 --tls-cert FILE.pem --tls-key FILE.pem]
// --port 0 picks a free port; the line printed per port tells which.
//
// Service side: GET / and /desktop (chat page), /studio, /projeler (no chat
// box), GET /api/health, POST /api/chat, GET /api/notifications,
// POST /api/upload?session=…&name=…, GET /dosya/NAME?size=…&as=…&chunk=…&every=… (a file
// offered for download, optionally slow), GET /giris (signs in: a lasting HttpOnly login cookie
// with Max-Age and one without, which ends with the browser; then 303 to /oturum), GET /oturum
// (reports {page: "oturum", login, session, stored}: which of the two cookies the request
// carried, and what "?yaz=VALUE" put into local storage; with "?onbellek" it loads
// /onbellek.js, which may be cached for a day). All ports share one state.
//
// Test control, all under /__demo/ and open to every origin:
//   GET  /__demo/requests, /__demo/reports    what was recorded
//   POST /__demo/reset                         clears records and state
//   POST /__demo/notifications  {id, project, text} or [item, …] oldest first
//   GET  /__demo/notifications                 the feed, newest first
//   POST /__demo/files          {KEY: {size, as, chunk, every}}  → what GET /dosya/KEY sends
//   POST /__demo/login          {loggedIn: false}  → service answers 401
//   POST /__demo/upload         {error: "…"}   → uploads answer {ok:false}; null clears
//   GET  /__demo/uploads                       [{session, name, type, size, sha256}]
//   POST /__demo/fault          {path, status, body?, type?}; without status clears
//        (path: /api/chat, /api/notifications or /api/upload; body is sent raw)
//   GET  /__demo/commands?calls=…, /__demo/frame?src=…,
//        /__demo/navigate?to=…&how=assign|link|open, /__demo/permission/ASK,
//        /__demo/permission-frame/PORT/ASK, /__demo/browse?n=…  (a long page for the browser keys),
//        /__demo/paste?ask=read&carry=…&accept=files  (what pastes and drops bring),
//        /__demo/large-calls?cmd=…&mb=…&count=…&delay=…,
//        /__demo/rounds?calls=…&every=…&ask=microphone&askAfter=… (or #calls=…)  pages for the e2e tests
//   GET  /__demo/loop#calls=…&count=…&then=/   count calls in a row, then on to a path (soak)
//   GET  /__demo/sso/…                          a sign-in through a provider on another port
//                                               (sign_in.mjs)

import { readFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createHandler } from "./app.mjs";
import { createStore } from "./record.mjs";
import { createState } from "./state.mjs";

export function parseArgs(argv) {
  const options = { host: "127.0.0.1", ports: [], tlsPorts: [], healthStatus: 200 };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i];
    const value = argv[i + 1];
    const needValue = () => {
      if (value === undefined) throw new Error(`${name} needs a value`);
      i++;
      return value;
    };
    const number = (text, min, max) => {
      const n = Number(text);
      if (!/^\d+$/.test(text) || n < min || n > max)
        throw new Error(`${name}: expected a number in ${min}..${max}, got "${text}"`);
      return n;
    };
    if (name === "--host") options.host = needValue();
    else if (name === "--port") options.ports.push(number(needValue(), 0, 65535));
    else if (name === "--health-status") options.healthStatus = number(needValue(), 100, 599);
    else if (name === "--tls-port") options.tlsPorts.push(number(needValue(), 0, 65535));
    else if (name === "--tls-cert") options.tlsCert = needValue();
    else if (name === "--tls-key") options.tlsKey = needValue();
    else throw new Error(`unknown argument "${name}"`);
  }
  if (options.ports.length === 0) throw new Error("at least one --port is needed");
  if (options.tlsPorts.length && !(options.tlsCert && options.tlsKey))
    throw new Error("--tls-port needs --tls-cert and --tls-key");
  return options;
}

function listen(server, host, port) {
  return new Promise((resolve, reject) => {
    const onError = (err) => reject(err);
    server.once("error", onError);
    server.listen(port, host, () => {
      server.off("error", onError);
      resolve(server.address().port);
    });
  });
}

// Starts one server per port; resolves with them once all are listening.
export async function startDemoService({
  host = "127.0.0.1",
  ports,
  tlsPorts = [],
  tlsCert,
  tlsKey,
  healthStatus = 200,
  log,
}) {
  const store = createStore();
  const state = createState();
  const handler = createHandler({ store, state, healthStatus });
  const servers = [];
  const close = () =>
    Promise.all(
      servers.map(
        (s) =>
          new Promise((resolve) => {
            s.close(() => resolve());
            s.closeAllConnections?.();
          }),
      ),
    );
  try {
    const serve = (req, res) => {
      handler(req, res).catch((err) => {
        if (!res.headersSent) res.writeHead(500, { "Content-Type": "text/plain" });
        res.end(String(err));
      });
    };
    const shown = host.includes(":") ? `[${host}]` : host;
    for (const port of ports) {
      const server = http.createServer(serve);
      servers.push(server);
      const actual = await listen(server, host, port);
      log?.(`demo-service listening on http://${shown}:${actual}`);
    }
    // The same service behind a certificate of the test's own, which the system does not trust.
    for (const port of tlsPorts) {
      const server = https.createServer(
        { cert: readFileSync(tlsCert), key: readFileSync(tlsKey) },
        serve,
      );
      servers.push(server);
      const actual = await listen(server, host, port);
      log?.(`demo-service listening on https://${shown}:${actual}`);
    }
  } catch (err) {
    servers.pop();
    await close();
    throw err;
  }
  return { store, state, servers, close };
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`demo-service: ${err.message}`);
    process.exit(2);
  }
  let service;
  try {
    service = await startDemoService({
      ...options,
      log: (line) => console.log(line),
    });
  } catch (err) {
    const why =
      err.code === "EADDRINUSE"
        ? `port ${err.port} on ${options.host} is already in use`
        : err.code === "EACCES"
          ? `not allowed to listen on port ${err.port}`
          : err.message;
    console.error(`demo-service: ${why}`);
    process.exit(1);
  }
  const stop = () => {
    service.close().then(() => process.exit(0));
  };
  process.once("SIGTERM", stop);
  process.once("SIGINT", stop);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main();
}
