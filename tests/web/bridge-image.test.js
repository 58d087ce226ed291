// @vitest-environment node
// Attaching a screenshot: into the main page's file input, as an upload to
// the service, or parked for the main page.
import crypto from "node:crypto";
import { expect, it } from "vitest";
import { HINT, bridgeHarness, describeBrowser } from "./bridge-fixture.js";

// A real 1×1 PNG.
const PNG_BASE64 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
const PNG = Buffer.from(PNG_BASE64, "base64");
const DATA_URL = `data:image/png;base64,${PNG_BASE64}`;
// The page clock stands at 09:05:07 local time.
const NAME = "ekran_090507.png";

// The file in the main page's file input, as the page sees it.
function fileInInput(page) {
  return page.evaluate(async () => {
    const files = document.getElementById("file").files;
    if (files.length === 0) return null;
    const f = files[0];
    return {
      count: files.length,
      name: f.name,
      type: f.type,
      bytes: Array.from(new Uint8Array(await f.arrayBuffer())),
      chips: document.getElementById("chips").textContent,
    };
  });
}

describeBrowser("page bridge attachImage", () => {
  const h = bridgeHarness();

  it.each([
    ["an empty box", "", HINT],
    ["a box with text", "mevcut", "mevcut"],
    ["a box with only spaces", "   ", `   ${HINT}`],
  ])("puts the file into the main page's input, with %s", async (_, before, after) => {
    const p = await h.open("/");
    await p.page.fill("#input", before);
    expect(await p.api("attachImage", DATA_URL)).toBe(true);
    expect(await fileInInput(p.page)).toEqual({
      count: 1,
      name: NAME,
      type: "image/png",
      bytes: [...PNG],
      // The page saw the change event: it shows the file's chip.
      chips: NAME,
    });
    expect(await p.value("input")).toBe(after);
    expect(await p.toast()).toEqual({
      count: 1,
      text: "Ekran görüntüsü sohbete eklendi.",
      opacity: "1",
    });
    expect(await h.requests("/api/upload")).toEqual([]);
  });

  it.each([
    ["data:image/jpeg;base64,", "image/jpeg"],
    ["data:;base64,", "image/png"],
    ["data:image/webp,", "image/webp"],
  ])("takes the type from %s…", async (prefix, type) => {
    const p = await h.open("/");
    expect(await p.api("attachImage", prefix + PNG_BASE64)).toBe(true);
    const file = await fileInInput(p.page);
    expect([file.name, file.type, file.bytes]).toEqual([NAME, type, [...PNG]]);
  });

  it("uploads from Studio for its session and names the file in the box", async () => {
    const p = await h.open("/studio");
    expect(await p.api("attachImage", DATA_URL)).toBe(true);
    const [request] = await h.requests("/api/upload");
    expect(request).toMatchObject({
      method: "POST",
      path: `/api/upload?session=demo-studio&name=${NAME}`,
      headers: { "content-type": "image/png" },
      body: PNG.toString("base64"),
      base64: true,
    });
    expect(await h.get("/__demo/uploads")).toEqual([
      {
        session: "demo-studio",
        name: NAME,
        type: "image/png",
        size: PNG.length,
        sha256: crypto.createHash("sha256").update(PNG).digest("hex"),
      },
    ]);
    expect(await p.value("ci")).toBe(`${HINT}(${NAME} eklendi) `);
    expect((await p.toast()).text).toBe(`Ekran görüntüsü yüklendi: ${NAME}`);
  });

  it("uploads from a main page without file input for the stored session", async () => {
    const p = await h.open("/");
    await p.page.evaluate(() => {
      document.getElementById("file").remove();
      localStorage.setItem("spec_session", "oturum 1&x");
    });
    await p.page.fill("#input", "mevcut");
    expect(await p.api("attachImage", DATA_URL)).toBe(true);
    expect((await h.requests("/api/upload")).map((r) => r.path)).toEqual([
      `/api/upload?session=oturum%201%26x&name=${NAME}`,
    ]);
    expect(await p.value("input")).toBe(`mevcut (${NAME} eklendi) `);
  });

  it("prefers the stored session when the page's sessionId is empty", async () => {
    const p = await h.open("/studio");
    await p.page.evaluate(() => {
      window.sessionId = "";
      localStorage.setItem("spec_session", "yedek");
    });
    expect(await p.api("attachImage", DATA_URL)).toBe(true);
    expect((await h.get("/__demo/uploads")).map((u) => u.session)).toEqual(["yedek"]);
  });

  it("shows the name the service stored, whatever the status", async () => {
    const p = await h.open("/studio");
    await h.control("/__demo/fault", {
      path: "/api/upload",
      status: 500,
      type: "application/json",
      body: '{"ok":true,"name":"sunucu_adı.png"}',
    });
    expect(await p.api("attachImage", DATA_URL)).toBe(true);
    expect(await p.value("ci")).toBe(`${HINT}(sunucu_adı.png eklendi) `);
    expect((await p.toast()).text).toBe("Ekran görüntüsü yüklendi: sunucu_adı.png");
  });

  // message: the text after "yüklenemedi: ", or a page function giving the
  // browser's own wording of that failure.
  it.each([
    ["the service refuses", { error: "disk dolu" }, null, "disk dolu"],
    [
      "ok is false without error",
      null,
      { status: 200, type: "application/json", body: '{"ok":false}' },
      "yükleme hatası",
    ],
    [
      "the answer is not JSON",
      null,
      { status: 200, body: "<html>hata</html>" },
      () =>
        new Response("<html>hata</html>").json().then(
          () => "",
          (e) => e.message,
        ),
    ],
    [
      "the connection drops",
      null,
      { drop: true },
      () =>
        fetch("/api/upload", { method: "POST" }).then(
          () => "",
          (e) => e.message,
        ),
    ],
  ])("reports the failure when %s", async (_, upload, fault, message) => {
    const p = await h.open("/studio");
    if (upload) await h.control("/__demo/upload", upload);
    if (fault) await h.control("/__demo/fault", { path: "/api/upload", ...fault });
    const expected = typeof message === "function" ? await p.page.evaluate(message) : message;
    expect(expected).not.toBe("");
    await p.page.fill("#ci", "mevcut");
    expect(await p.api("attachImage", DATA_URL)).toBe(false);
    expect((await p.toast()).text).toBe(`Ekran görüntüsü yüklenemedi: ${expected}`);
    expect(await p.value("ci")).toBe("mevcut");
    expect(await h.get("/__demo/uploads")).toEqual([]);
  });

  it("reports a data URL that does not decode", async () => {
    const p = await h.open("/studio");
    const expected = await p.page.evaluate(() => {
      try {
        atob(undefined);
        return "";
      } catch (e) {
        return e.message;
      }
    });
    expect(await p.api("attachImage", "bozuk")).toBe(false);
    expect((await p.toast()).text).toBe(`Ekran görüntüsü yüklenemedi: ${expected}`);
    expect(await h.requests("/api/upload")).toEqual([]);
  });

  it("parks the image on a page without chat box; the main page attaches it after 600 ms", async () => {
    const p = await h.open("/projeler");
    const navigated = p.page.waitForURL(`${h.base}/`);
    expect(await p.api("attachImage", DATA_URL)).toBe(false);
    await navigated;
    await p.page.waitForLoadState("domcontentloaded");
    expect(await p.page.evaluate(() => sessionStorage.getItem("orvan_pending_image"))).toBe(null);
    await p.run(599);
    expect(await fileInInput(p.page)).toBe(null);
    await p.run(1);
    await expect
      .poll(() => fileInInput(p.page))
      .toMatchObject({
        name: NAME,
        bytes: [...PNG],
      });
    expect(await p.value("input")).toBe(HINT);
    expect((await p.toast()).text).toBe("Ekran görüntüsü sohbete eklendi.");
  });

  it("fills a parked text before a parked image, so no hint is added", async () => {
    const p = await h.open("/projeler");
    // Both park in one go, as the host's scripts would call them.
    expect(
      await p.page.evaluate((url) => {
        const filled = window.__orvanDesktop.prefill("önce metin", false);
        window.__orvanDesktop.attachImage(url);
        return [
          filled,
          sessionStorage.getItem("orvan_prefill"),
          sessionStorage.getItem("orvan_pending_image") === url,
        ];
      }, DATA_URL),
    ).toEqual([false, '{"text":"önce metin","send":false}', true]);
    // Two navigations to "/": the second replaces the first.
    await expect.poll(() => p.page.url()).toBe(`${h.base}/`);
    await p.page.waitForLoadState("domcontentloaded");
    await p.run(400);
    await expect.poll(() => p.value("input")).toBe("önce metin");
    expect(await fileInInput(p.page)).toBe(null);
    await p.run(200);
    await expect.poll(() => fileInInput(p.page)).not.toBe(null);
    expect(await p.value("input")).toBe("önce metin");
  });

  it("says the image is too big when storage refuses it", async () => {
    const p = await h.open("/projeler");
    // Beyond the browser's session storage quota.
    const result = await p.page.evaluate(() =>
      window.__orvanDesktop.attachImage("data:image/png;base64," + "A".repeat(12 * 1024 * 1024)),
    );
    expect(result).toBe(false);
    expect((await p.toast()).text).toBe("Görüntü çok büyük.");
    await p.run(1000);
    expect(await p.page.evaluate(() => location.pathname)).toBe("/projeler");
    expect(await p.page.evaluate(() => sessionStorage.length)).toBe(0);
  });
});
