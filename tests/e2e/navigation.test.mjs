// Where a service page may take the main window: never into the shell's own
// pages, which run with the local grant. Only the shell itself loads those.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, standInBrowser, waitFor } from "./harness.mjs";

const LOCAL_START = "orvan-app://app/index.html";
const leavingPage = (how) =>
  `http://127.0.0.1:48160/__demo/navigate?how=${how}&to=${encodeURIComponent(LOCAL_START)}`;

// The page reports "loaded", tries to leave once, and reports "stayed" a few
// seconds later if it is still there. Had it got away, the start page would
// have run with the local grant and brought the window back to the service:
// the page would then report "returned" from a second visit.
for (const how of ["assign", "link", "open"]) {
  test(`a service page cannot take the main window into the shell's own pages (${how})`, async (t) => {
    const d = await Desktop.start();
    t.after(() => d.stop());
    const page = leavingPage(how);
    d.writeSettings({ server_url: page });
    d.launch();

    await waitFor(async () => (await d.reports()).some(({ report }) => report.phase === "stayed"), {
      what: "the page to report after its attempt",
      timeout: 30000,
    });
    const reports = (await d.reports()).map(({ report }) => report);
    const first = reports[0];
    assert.deepEqual(
      reports.map((r) => [r.phase, r.instance, r.page]),
      [
        ["loaded", first.instance, page],
        ["stayed", first.instance, page],
      ],
      "the page that tried is the page that stayed",
    );
  });
}

const OUTSIDE = "https://elsewhere.example/yol?q=1&r=%C3%A7";

async function stayedReports(d) {
  await waitFor(async () => (await d.reports()).some(({ report }) => report.phase === "stayed"), {
    what: "the page to report after its attempt",
    timeout: 30000,
  });
  return (await d.reports()).map(({ report }) => [report.phase, report.page]);
}

for (const how of ["assign", "link", "open"]) {
  test(`a service page's way out of the service opens the default browser (${how})`, async (t) => {
    const d = await Desktop.start();
    t.after(() => d.stop());
    const opened = standInBrowser(d);
    const page = `http://127.0.0.1:48160/__demo/navigate?how=${how}&to=${encodeURIComponent(OUTSIDE)}`;
    d.writeSettings({ server_url: page });
    d.launch();

    await waitFor(() => opened().length > 0, { what: "the browser stand-in", timeout: 30000 });
    assert.deepEqual(
      await stayedReports(d),
      [
        ["loaded", page],
        ["stayed", page],
      ],
      "the main window still shows the service page",
    );
    assert.deepEqual(opened(), [OUTSIDE]);
  });
}

test("a service page's link to another scheme is refused, not launched", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const opened = standInBrowser(d);
  const page = `http://127.0.0.1:48160/__demo/navigate?how=link&to=${encodeURIComponent("file:///etc/hostname")}`;
  d.writeSettings({ server_url: page });
  d.launch();
  assert.deepEqual(await stayedReports(d), [
    ["loaded", page],
    ["stayed", page],
  ]);
  assert.deepEqual(opened(), []);
});

const servedPaths = async (d, port) =>
  (await d.requests()).filter((r) => r.port === port).map((r) => r.path);

test("a self-hosted service's own addresses stay in the window", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48162] });
  t.after(() => d.stop());
  const opened = standInBrowser(d);
  const page = `http://127.0.0.1:48162/__demo/navigate?how=link&to=${encodeURIComponent("http://127.0.0.1:48162/studio")}`;
  d.writeSettings({ server_url: page });
  d.launch();
  await waitFor(async () => (await servedPaths(d, 48162)).includes("/studio"), {
    what: "the service's own page in the window",
    timeout: 30000,
  });
  assert.deepEqual(opened(), []);
});

test("a frame from another origin stays a frame of the service page", async (t) => {
  const d = await Desktop.start({ demoPorts: [48160, 48162] });
  t.after(() => d.stop());
  const opened = standInBrowser(d);
  d.writeSettings({
    server_url: `http://127.0.0.1:48160/__demo/frame?src=${encodeURIComponent("http://127.0.0.1:48162/studio")}`,
  });
  d.launch();
  await waitFor(async () => (await servedPaths(d, 48162)).includes("/studio"), {
    what: "the frame's page",
    timeout: 30000,
  });
  assert.deepEqual(opened(), []);
});
