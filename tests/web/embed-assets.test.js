// @vitest-environment node
import { execFileSync, spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { repoRoot } from "./page-fixture.js";

const tool = path.join(repoRoot, "tools", "embed-assets.mjs");
const run = (...args) => spawnSync(process.execPath, [tool, ...args], { encoding: "utf8" });

let tmp;
const fixtures = {
  "index.html": "<!doctype html><title>Orvan Ayarları — ⚙</title>",
  "assets/core-AbC123_-.js": 'export const s = "\\u0000\\"?\\\\";\n'.repeat(50),
  "assets/core-AbC123_-.css": ":root{--bg:#0b0d10}",
  "assets/x.mjs": "export {}",
  "data/deep/tablo.json": '{"a":1}',
  "img/logo.svg": "<svg/>",
  "img/icon.png": crypto.randomBytes(300),
  "favicon.ico": Buffer.from([0, 0, 1, 0]),
  "fonts/f.woff2": Buffer.from("wOF2"),
  "blob.bin": Buffer.alloc(0),
  README: "no extension",
  // Sorts before "assets/…" by path, after it in a depth-first walk.
  "assets-late.txt": "x",
  'odd "q" \\ ü??=.txt': "name needs escaping",
  "ends-in\\": "a comment must not swallow the next line",
  "Upper.HTML": "<p>case</p>",
};
const expectedMime = {
  "/index.html": "text/html; charset=utf-8",
  "/Upper.HTML": "text/html; charset=utf-8",
  "/assets/core-AbC123_-.js": "text/javascript; charset=utf-8",
  "/assets/x.mjs": "text/javascript; charset=utf-8",
  "/assets/core-AbC123_-.css": "text/css; charset=utf-8",
  "/data/deep/tablo.json": "application/json",
  "/img/logo.svg": "image/svg+xml",
  "/img/icon.png": "image/png",
  "/favicon.ico": "image/x-icon",
  "/fonts/f.woff2": "font/woff2",
  "/blob.bin": "application/octet-stream",
  "/README": "application/octet-stream",
  "/assets-late.txt": "application/octet-stream",
  '/odd "q" \\ ü??=.txt': "application/octet-stream",
  "/ends-in\\": "application/octet-stream",
};
const bridgeText = 'window.__KABUK__ = {}; // "quotes", \\ backslash, )" raw-string end, ğüş\n';

function writeTree(root, files) {
  for (const [rel, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), content);
  }
}

// Reads the generated source back: byte arrays and the asset table.
function parseGenerated(text) {
  const arrays = {};
  for (const m of text.matchAll(/static const unsigned char (\w+)\[\] = \{([^}]*)\};/g))
    arrays[m[1]] = Buffer.from(m[2].match(/0x[0-9a-f]{2}/g).map((h) => parseInt(h, 16)));
  const unquote = (s) =>
    Buffer.from(
      JSON.parse(s.replace(/" "/g, "").replace(/\\x([0-9a-f]{2})/g, (_, h) => `\\u00${h}`)),
      "latin1",
    ).toString("utf8");
  const table = [
    ...text.matchAll(/\{("(?:[^"\\]|\\.|" ")*"), ("[^"]*"), \{(\w+), (\d+)\}, (\d+)\},/g),
  ].map((m) => ({
    path: unquote(m[1]),
    mime: unquote(m[2]),
    deflated: arrays[m[3]].subarray(0, Number(m[4])),
    size: Number(m[5]),
  }));
  const bridgeSize = Number(text.match(/kBridgeSize = (\d+);/)[1]);
  return { table, bridge: arrays.kBridge.subarray(0, bridgeSize) };
}

beforeAll(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), "orvan-embed-"));
  writeTree(path.join(tmp, "dist"), fixtures);
  writeTree(path.join(tmp, "bridge"), { "bridge.js": bridgeText });
  fs.mkdirSync(path.join(tmp, "nobridge"));
  fs.mkdirSync(path.join(tmp, "empty"));
});

afterAll(() => fs.rmSync(tmp, { recursive: true, force: true }));

describe("embed-assets output", () => {
  let generated;
  beforeAll(() => {
    const out = path.join(tmp, "out", "embedded_assets.cpp");
    const result = run(path.join(tmp, "dist"), path.join(tmp, "bridge"), out);
    expect(result.stderr).toBe("");
    expect(result.status).toBe(0);
    generated = fs.readFileSync(out, "utf8");
  });

  it("includes the header it implements", () => {
    expect(generated).toContain('#include "core/embedded_assets.h"');
  });

  it("lists every file once, sorted by path, with its MIME type", () => {
    const { table } = parseGenerated(generated);
    const paths = Object.keys(expectedMime).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    expect(table.map((a) => a.path)).toEqual(paths);
    expect(Object.fromEntries(table.map((a) => [a.path, a.mime]))).toEqual(expectedMime);
  });

  it("stores each file zlib-deflated at level 9 with its real size", () => {
    for (const asset of parseGenerated(generated).table) {
      const original = Buffer.from(fixtures[asset.path.slice(1)]);
      // zlib header 78 DA: deflate, best compression.
      expect([...asset.deflated.subarray(0, 2)]).toEqual([0x78, 0xda]);
      expect([asset.path, zlib.inflateSync(asset.deflated).equals(original)]).toEqual([
        asset.path,
        true,
      ]);
      expect([asset.path, asset.size]).toEqual([asset.path, original.length]);
    }
  });

  it("carries bridge.js byte for byte", () => {
    expect(parseGenerated(generated).bridge.toString("utf8")).toBe(bridgeText);
  });

  it("gives an empty bridge when bridge.js is absent", () => {
    const out = path.join(tmp, "nobridge.cpp");
    expect(run(path.join(tmp, "dist"), path.join(tmp, "nobridge"), out).status).toBe(0);
    expect(parseGenerated(fs.readFileSync(out, "utf8")).bridge.length).toBe(0);
  });

  it("is the same for the same input", () => {
    const again = path.join(tmp, "again.cpp");
    run(path.join(tmp, "dist"), path.join(tmp, "bridge"), again);
    expect(fs.readFileSync(again, "utf8")).toBe(generated);
  });
});

describe("embed-assets rewriting", () => {
  it("leaves an unchanged output untouched and rewrites a changed one", () => {
    const dist = path.join(tmp, "dist2");
    writeTree(dist, { "index.html": "bir" });
    const out = path.join(tmp, "rewrite.cpp");
    expect(run(dist, path.join(tmp, "bridge"), out).status).toBe(0);
    const past = new Date("2001-02-03T04:05:06Z");
    fs.utimesSync(out, past, past);

    expect(run(dist, path.join(tmp, "bridge"), out).status).toBe(0);
    expect(fs.statSync(out).mtime.getTime()).toBe(past.getTime());

    fs.writeFileSync(path.join(dist, "index.html"), "iki");
    expect(run(dist, path.join(tmp, "bridge"), out).status).toBe(0);
    expect(fs.statSync(out).mtime.getTime()).not.toBe(past.getTime());
    const [asset] = parseGenerated(fs.readFileSync(out, "utf8")).table;
    expect(zlib.inflateSync(asset.deflated).toString()).toBe("iki");
  });
});

describe("embed-assets failures", () => {
  it.each([
    ["missing", "does-not-exist", /missing/],
    ["empty", "empty", /empty/],
  ])("fails loudly when the build folder is %s", (_, dir, message) => {
    const out = path.join(tmp, `fail-${dir}.cpp`);
    const result = run(path.join(tmp, dir), path.join(tmp, "bridge"), out);
    expect(result.status).toBe(1);
    expect(result.stderr).toMatch(message);
    expect(fs.existsSync(out)).toBe(false);
  });

  it("explains its usage when arguments are missing", () => {
    const result = run(path.join(tmp, "dist"));
    expect(result.status).not.toBe(0);
    expect(result.stderr).toMatch(/usage/);
  });
});

// The generated source compiled against the real header and read back in C++.
const compiler = ["g++", "c++"].find((cc) => spawnSync(cc, ["--version"]).status === 0);
const haveZlib = fs.existsSync("/usr/include/zlib.h");

describe.skipIf(!compiler || !haveZlib)("embed-assets with a C++ compiler", () => {
  it("compiles and gives back every file and the bridge", () => {
    const cpp = path.join(tmp, "cxx", "embedded_assets.cpp");
    expect(run(path.join(tmp, "dist"), path.join(tmp, "bridge"), cpp).status).toBe(0);
    const main = path.join(tmp, "cxx", "main.cpp");
    fs.writeFileSync(
      main,
      `#include "core/embedded_assets.h"
#include <zlib.h>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>
int main(int, char** argv) {
  const std::string out = argv[1];
  int n = 0;
  for (const auto& a : orvan::embedded::assets()) {
    std::vector<unsigned char> buf(a.size + 1);
    uLongf len = buf.size();
    if (uncompress(buf.data(), &len, a.deflated.data(), a.deflated.size()) != Z_OK) return 3;
    std::cout << a.path << '\\t' << a.mime << '\\t' << len << '\\n';
    std::ofstream(out + "/" + std::to_string(n++), std::ios::binary)
        .write(reinterpret_cast<const char*>(buf.data()), len);
  }
  std::ofstream(out + "/bridge", std::ios::binary) << orvan::embedded::bridge_script();
}
`,
    );
    const exe = path.join(tmp, "cxx", "check");
    execFileSync(
      compiler,
      [
        "-std=c++20",
        "-Wall",
        "-Wextra",
        "-Werror",
        "-I",
        path.join(repoRoot, "src"),
        cpp,
        main,
        "-lz",
        "-o",
        exe,
      ],
      { stdio: "pipe" },
    );
    const outDir = path.join(tmp, "cxx", "out");
    fs.mkdirSync(outDir);
    const lines = execFileSync(exe, [outDir], { encoding: "utf8" }).trim().split("\n");
    const rows = lines.map((l) => l.split("\t"));
    expect(rows.map(([p, m]) => [p, m])).toEqual(
      Object.keys(expectedMime)
        .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
        .map((p) => [p, expectedMime[p]]),
    );
    rows.forEach(([p, , len], i) => {
      const original = Buffer.from(fixtures[p.slice(1)]);
      expect([p, Number(len)]).toEqual([p, original.length]);
      expect([p, fs.readFileSync(path.join(outDir, String(i))).equals(original)]).toEqual([
        p,
        true,
      ]);
    });
    expect(fs.readFileSync(path.join(outDir, "bridge"), "utf8")).toBe(bridgeText);
  }, 60_000);
});
