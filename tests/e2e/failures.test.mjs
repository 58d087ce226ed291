// A service page that cannot be loaded: the shell's own error page in its place, saying why
// in Turkish, and the page back by itself once the service answers; a certificate the system
// does not trust is named, with no way past it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { Desktop, waitFor } from "./harness.mjs";

const SERVICE = "http://127.0.0.1:48160";

const logged = (d, pattern) => d.logEntries().find((line) => pattern.test(line));

// The demo service with its TLS port 48443 behind a certificate of the test's own (for
// "orvan-demo", signed by itself), which the system does not trust.
async function demoWithCertificate(t) {
  const d = await Desktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  const cert = path.join(d.root, "cert.pem");
  const key = path.join(d.root, "key.pem");
  execFileSync(
    "openssl",
    ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert].concat([
      "-days",
      "30",
      "-subj",
      "/CN=orvan-demo",
    ]),
    { stdio: "ignore" },
  );
  await d.startDemo([48160], ["--tls-port", "48443", "--tls-cert", cert, "--tls-key", key]);
  return d;
}

test("a service that goes away shows the error page, and the page comes back by itself", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  d.writeSettings({ server_url: `${SERVICE}/` });
  d.launch();
  await d.waitForRequest("GET", "/");
  await d.stopDemo();
  // The tray's "Studio'yu Aç" and a link do the same: the window loads a page of the service.
  d.launch(["orvan://open?path=/studio"]);
  await waitFor(() => logged(d, /^sayfa açılamadı: /), { what: "the failure in the log" });
  assert.equal(
    logged(d, /^sayfa açılamadı: /),
    `sayfa açılamadı: ${SERVICE}/studio: sunucu bağlantıyı kabul etmedi (Could not connect to 127.0.0.1: Connection refused)`,
  );
  const shot = process.env.ORVAN_SHOT_DIR
    ? path.join(process.env.ORVAN_SHOT_DIR, "failure.png")
    : path.join(d.root, "failure.png");
  await d.screenshot(shot, await d.waitForWindow("Orvan"));

  await d.startDemo([48160]);
  await d.waitForRequest("GET", "/studio", { timeout: 15000 });
  await waitFor(() => logged(d, /^sayfa geri geldi: /), { what: "the page's return" });
  assert.match(
    logged(d, /^sayfa geri geldi: /),
    /^sayfa geri geldi: http:\/\/127\.0\.0\.1:48160\/studio \(\d+ sn sonra\)$/,
  );
});

test("a certificate the system does not trust is named on the error page, with no way past it", async (t) => {
  const d = await demoWithCertificate(t);
  // From a service page, through the service's redirect, as a sign-in would lead there.
  const redirect = encodeURIComponent("/__demo/sso/redirect?to=https://127.0.0.1:48443/");
  d.writeSettings({
    server_url: `${SERVICE}/__demo/navigate?how=assign&to=${redirect}`,
    fallback_local: false,
  });
  d.launch();
  await waitFor(() => logged(d, /^sayfa açılamadı: https:/), { what: "the certificate's failure" });
  assert.equal(
    logged(d, /^sayfa açılamadı: https:/),
    "sayfa açılamadı: https://127.0.0.1:48443/: sertifika kabul edilmedi (guvenilmeyen,baska-ad; konu CN=orvan-demo)",
  );
  const shot = process.env.ORVAN_SHOT_DIR
    ? path.join(process.env.ORVAN_SHOT_DIR, "certificate.png")
    : path.join(d.root, "certificate.png");
  await d.screenshot(shot, await d.waitForWindow("Orvan"));
  // The service never got the page: the window made no exception for the certificate.
  assert.ok(!(await d.requests()).some((r) => r.port === 48443), "nothing reached the TLS port");
});

test("the start page names a certificate the system does not trust, as the shell finds it", async (t) => {
  const d = await demoWithCertificate(t);
  d.writeSettings({ server_url: "https://127.0.0.1:48443/", fallback_local: false });
  d.launch();
  await waitFor(() => logged(d, /sertifika kabul edilmedi/), {
    what: "the certificate's fault in the log",
  });
  assert.ok(d.logEntries().includes("web: başlangıç: sunucuya ulaşılamadı: 127.0.0.1:48443"));
  assert.equal(
    logged(d, /sertifika kabul edilmedi/),
    "sayfa açılamadı: https://127.0.0.1:48443/: sertifika kabul edilmedi (guvenilmeyen,baska-ad; konu CN=orvan-demo)",
  );
  const shot = process.env.ORVAN_SHOT_DIR
    ? path.join(process.env.ORVAN_SHOT_DIR, "start-certificate.png")
    : path.join(d.root, "start-certificate.png");
  await d.screenshot(shot, await d.waitForWindow("Orvan"));
});
