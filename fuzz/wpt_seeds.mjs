// Writes the URL fuzz target's seeds from the Web Platform Tests data, one file per case in
// the target's input form: URL text, NUL, base; or href, NUL, NUL, setter selector and value.
// Usage: node wpt_seeds.mjs <tests/url/wpt> <out-dir>
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";

const [wpt, out] = process.argv.slice(2);
if (!wpt || !out) {
  console.error("usage: node wpt_seeds.mjs <wpt-dir> <out-dir>");
  process.exit(2);
}
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

let count = 0;
const write = (text) =>
  writeFileSync(path.join(out, `wpt-${String(count++).padStart(5, "0")}`), text);

for (const entry of JSON.parse(readFileSync(path.join(wpt, "urltestdata.json"), "utf8"))) {
  if (typeof entry !== "object") continue;
  write(entry.base == null ? entry.input : `${entry.input}\0${entry.base}`);
}

// Selector digits as the target reads them.
const setters = {
  href: 0,
  protocol: 1,
  username: 2,
  password: 3,
  host: 4,
  hostname: 5,
  port: 6,
  pathname: 7,
  search: 8,
  hash: 9,
};
const data = JSON.parse(readFileSync(path.join(wpt, "setters_tests.json"), "utf8"));
for (const [name, cases] of Object.entries(data)) {
  if (!(name in setters)) continue;
  for (const c of cases) write(`${c.href}\0\0${setters[name]}${c.new_value}`);
}

writeFileSync(`${out}.stamp`, `${count}\n`);
console.log(`wpt_seeds: ${count} seeds in ${out}`);
