// Start-up and the start page on the real shell: defaults, probing the configured
// service, the local fallback and the failure block.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { Desktop, waitFor, webProcesses } from "./harness.mjs";

const paths = (requests, port = 48160) =>
  requests.filter((r) => r.port === port).map((r) => r.path);

test("first start without a settings file uses the defaults and writes nothing but the log", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const shell = d.launch();

  const id = await d.waitForWindow("Orvan");
  // The default service address is not reachable here, so the start page falls
  // back to the local service (fallback_local defaults to true).
  await waitFor(async () => paths(await d.requests()).includes("/"), {
    what: "the local service page",
  });
  assert.deepEqual(paths(await d.requests()).slice(0, 2), ["/api/health", "/"]);

  assert.deepEqual(d.logEntries()[0], "başlatıldı v0.3.0 sunucu=https://orvan.example/desktop");
  assert.ok(existsSync(path.join(d.configHome, "dev.orvan.desktop")), "identifier folder exists");
  assert.ok(!existsSync(d.settingsFile), "no settings.json is written at start");

  // The window keeps the shell's title and its inner size.
  const geometry = await d.x("xdotool", ["getwindowgeometry", String(id)]);
  assert.match(geometry, /Geometry: 1200x820/);
  assert.equal(shell.exitCode, null);
});

test("the start page probes the configured service and hands the window over to it", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48162] });
  t.after(() => d.stop());
  d.writeSettings({
    server_url: "http://127.0.0.1:48162/",
    fallback_local: true,
  });
  d.launch();

  await d.waitForWindow("Orvan");
  await waitFor(async () => paths(await d.requests(), 48162).includes("/"), {
    what: "the configured service",
  });
  // Probed at "api/health" because the address ends with "/", then loaded.
  assert.deepEqual(paths(await d.requests(), 48162).slice(0, 2), ["/api/health", "/"]);
  assert.deepEqual(paths(await d.requests(), 48160), [], "no fallback when the service answers");
  assert.equal(d.logEntries()[0], "başlatıldı v0.3.0 sunucu=http://127.0.0.1:48162/");
});

test("the start page leaves no history entry behind the service page", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const page = "http://127.0.0.1:48160/__demo/commands?calls=%5B%5D";
  d.writeSettings({ server_url: page });
  d.launch();
  const [{ report }] = await waitFor(
    async () => {
      const reports = await d.reports();
      return reports.length ? reports : null;
    },
    { what: "the service page's report" },
  );
  assert.equal(report.page, page);
  // "Back" would lead to the start page, which would at once move on again.
  assert.equal(report.history, 1);
});

test("an address without a final slash is probed as it stands, and an error status still counts", async (t) => {
  const d = await Desktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  await d.startDemo([48162], ["--health-status", "500"]);
  d.writeSettings({ server_url: "http://127.0.0.1:48162/desktop" });
  d.launch();
  await waitFor(async () => paths(await d.requests(), 48162).length >= 2, {
    what: "probe and page load",
  });
  assert.deepEqual(paths(await d.requests(), 48162).slice(0, 2), ["/desktop", "/desktop"]);
});

test("an unreachable service falls back to the local service", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({
    server_url: "http://127.0.0.1:48163/",
    fallback_local: true,
  });
  d.launch();
  await waitFor(async () => paths(await d.requests()).includes("/"), {
    what: "the local service page",
  });
  assert.deepEqual(paths(await d.requests()).slice(0, 2), ["/api/health", "/"]);
});

test("without fallback the failure block appears, and Yeniden dene connects once the service is up", async (t) => {
  const d = await Desktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  d.writeSettings({
    server_url: "http://127.0.0.1:48162/",
    fallback_local: false,
  });
  d.launch();
  const id = await d.waitForWindow("Orvan");

  // The failure text is drawn in its own colour; wait until it is on screen.
  await d.waitForFailureBlock(id);

  await d.startDemo([48162]);
  await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
  // "Yeniden dene" is the first control on the page.
  await d.x("xdotool", ["key", "Tab", "Return"]);
  await waitFor(async () => paths(await d.requests(), 48162).includes("/"), {
    what: "the retried connect",
  });
});

// A web process loads the GL ES library once it composites. Where GL runs on the CPU (no GPU
// render node, as under Xvfb here) compositing costs a web process most of a second the first
// time and tens of megabytes, and buys nothing: no page of the shell composites there, the
// service's included (where a GPU draws, the service's pages get WebKit's own choice). The
// shell's own process loads it when WebKit looks for GPU buffers to share with the pages,
// which there are none of there either, and which delays the first page.
function usesGles(pid) {
  try {
    return readFileSync(`/proc/${pid}/maps`, "utf8").includes("libGLESv2");
  } catch {
    return false; // gone meanwhile
  }
}

const GPU = existsSync("/dev/dri") && "a GPU device exists here";

test(
  "with GL on the CPU neither the start page nor the service page composites, nor does the shell look for GPU buffers",
  { skip: GPU },
  async (t) => {
    const d = await Desktop.start({ demoPorts: [] });
    t.after(() => d.stop());
    d.writeSettings({ server_url: "http://127.0.0.1:48162/", fallback_local: false });
    const shell = d.launch();
    const id = await d.waitForWindow("Orvan");
    await d.waitForFailureBlock(id);
    assert.notEqual(webProcesses(shell).length, 0);
    assert.deepEqual(webProcesses(shell).filter(usesGles), [], "no web process composites");
    assert.equal(usesGles(shell.pid), false, "the shell sets up no GL for pages");

    await d.startDemo([48162]);
    await d.x("xdotool", ["windowactivate", "--sync", String(id)]);
    await d.x("xdotool", ["key", "Tab", "Return"]);
    // The bridge's first poll: the service page has run its scripts and been drawn.
    await waitFor(async () => paths(await d.requests(), 48162).includes("/api/notifications"), {
      what: "the service page's first poll",
    });
    await d.screenshot(`${d.root}/service.png`, id);
    assert.deepEqual(webProcesses(shell).filter(usesGles), [], "no web process composites");
  },
);
