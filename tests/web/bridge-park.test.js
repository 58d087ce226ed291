// @vitest-environment node
// A hand-over parked for the main page when "/" itself has no chat box (a login page): the
// window goes to "/" once, the parked text or image waits a few page loads, then is dropped.
import { expect, it } from "vitest";
import { bridgeHarness, describeBrowser } from "./bridge-fixture.js";

const PNG_BASE64 =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const DATA_URL = `data:image/png;base64,${PNG_BASE64}`;
const LOGIN_PAGE = "<!doctype html><html><body><form id='giris'>Giriş yap</form></body></html>";

describeBrowser("page bridge hand-over parked for a page without chat box", () => {
  const h = bridgeHarness();

  // Serves a login page at "/" and counts its loads until `loggedIn()`.
  async function loginAtRoot(p) {
    const root = { loads: 0 };
    const handler = (route) => {
      root.loads++;
      return route.fulfill({ contentType: "text/html; charset=utf-8", body: LOGIN_PAGE });
    };
    await p.page.route(`${h.base}/`, handler);
    root.loggedIn = () => p.page.unroute(`${h.base}/`, handler);
    return root;
  }

  // Lets the page's timers run in a few rounds, as a loop of navigations would need them.
  async function settle(p) {
    for (let i = 0; i < 4; i++) {
      await p.run(700);
      await p.page.waitForLoadState("domcontentloaded");
    }
  }

  const stored = (p) =>
    p.page.evaluate(() => [
      sessionStorage.getItem("orvan_prefill"),
      sessionStorage.getItem("orvan_pending_image"),
      sessionStorage.getItem("orvan_pending_image_loads"),
    ]);

  it("sends the window to '/' once and drops the text after five pages without chat box", async () => {
    const p = await h.open("/projeler");
    const root = await loginAtRoot(p);
    const navigated = p.page.waitForURL(`${h.base}/`);
    expect(await p.api("prefill", "bekleyen", true)).toBe(false);
    await navigated;
    await settle(p);
    expect(root.loads).toBe(1);
    expect(await stored(p)).toEqual(['{"text":"bekleyen","send":true,"loads":1}', null, null]);

    for (let load = 2; load <= 4; load++) {
      await p.page.reload();
      await settle(p);
      expect((await stored(p))[0]).toBe(`{"text":"bekleyen","send":true,"loads":${load}}`);
    }
    await p.page.reload();
    await settle(p);
    expect(root.loads).toBe(5);
    expect(await stored(p)).toEqual([null, null, null]);
    expect(await p.logs()).toContain(
      "köprü: bekleyen metin bırakıldı, 5 sayfada sohbet kutusu yok",
    );
    expect((await p.toast()).text).toBe("Sohbet kutusu bulunamadı — bekleyen metin bırakıldı.");

    // Nothing is left to fill once the chat page is back.
    await root.loggedIn();
    await p.page.reload();
    await settle(p);
    expect(await p.value("input")).toBe("");
  });

  it("fills the parked text on the first page with a chat box, after a login", async () => {
    const p = await h.open("/projeler");
    const root = await loginAtRoot(p);
    expect(await p.api("prefill", "giriş sonrası", false)).toBe(false);
    await expect.poll(() => root.loads).toBe(1);
    await settle(p);
    await root.loggedIn();
    await p.page.reload();
    await settle(p);
    expect(await p.value("input")).toBe("giriş sonrası");
    expect(await stored(p)).toEqual([null, null, null]);
  });

  it("keeps a parked image without navigating again, and the chat page attaches it", async () => {
    const p = await h.open("/projeler");
    const root = await loginAtRoot(p);
    expect(await p.api("attachImage", DATA_URL)).toBe(false);
    await expect.poll(() => root.loads).toBe(1);
    await settle(p);
    expect(root.loads).toBe(1);
    expect(await stored(p)).toEqual([null, DATA_URL, "1"]);

    await root.loggedIn();
    await p.page.reload();
    await settle(p);
    await expect
      .poll(() => p.page.evaluate(() => document.getElementById("file").files.length))
      .toBe(1);
    expect(await stored(p)).toEqual([null, null, null]);
  });

  it("drops a parked image after five pages without chat box", async () => {
    const p = await h.open("/projeler");
    const root = await loginAtRoot(p);
    expect(await p.api("attachImage", DATA_URL)).toBe(false);
    await expect.poll(() => root.loads).toBe(1);
    await settle(p);
    for (let load = 2; load <= 5; load++) {
      await p.page.reload();
      await settle(p);
    }
    expect(root.loads).toBe(5);
    expect(await stored(p)).toEqual([null, null, null]);
    expect((await p.toast()).text).toBe("Sohbet kutusu bulunamadı — bekleyen görüntü bırakıldı.");
  });
});
