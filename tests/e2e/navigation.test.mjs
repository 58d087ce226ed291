// Where a service page may take the main window: never into the shell's own
// pages, which run with the local grant. Only the shell itself loads those.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, waitFor } from "./harness.mjs";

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
