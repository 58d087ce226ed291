import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { START_PAGE, failureText, lostPage, setUp } from "../../web/src/error.js";
import { loadBody, readRepoFile } from "./page-fixture.js";

const errorHtml = readRepoFile("web", "error.html");
const HERE = new URL("orvan-app://app/error.html");
const $ = (id) => document.getElementById(id);
const pageAt = (lost) =>
  new URL(`orvan-app://app/error.html?${new URLSearchParams({ adres: lost })}`);

describe("the lost page", () => {
  it.each([
    ["http://127.0.0.1:48160/", "http://127.0.0.1:48160/"],
    [
      "https://orvan.example/desktop?a=1&b=2#sohbet",
      "https://orvan.example/desktop?a=1&b=2#sohbet",
    ],
    ["https://orvan.example/çay demlik", "https://orvan.example/%C3%A7ay%20demlik"],
    // The shell's own pages, in the window that showed them.
    ["orvan-app://app/settings.html", "orvan-app://app/settings.html"],
  ])("goes back to %s", (lost, href) => {
    expect(lostPage(pageAt(lost).search, HERE)).toBe(href);
  });

  it.each([
    ["javascript:alert(1)"],
    ["data:text/html,<p>x</p>"],
    ["file:///etc/passwd"],
    ["orvan-app://other/index.html"],
    ["orvan://open"],
    ["not an address"],
    [""],
  ])("does not follow %j", (lost) => {
    expect(lostPage(pageAt(lost).search, HERE)).toBeNull();
  });

  it("is none without the parameter", () => {
    expect(lostPage("", HERE)).toBeNull();
    expect(lostPage("?x=1", HERE)).toBeNull();
  });
});

describe("the page", () => {
  beforeEach(() => loadBody(document, errorHtml));

  it("carries its Turkish texts and Yeniden dene as its first control", () => {
    expect($("failMsg").textContent).toBe("Sayfa kısa sürede birkaç kez kapandı.");
    const controls = [...document.querySelectorAll("button, a, input")];
    expect(controls.map((c) => c.id)).toEqual(["retry"]);
    expect($("retry").textContent).toBe("Yeniden dene");
  });

  it("Yeniden dene replaces the error page with the page it lost", () => {
    const navigate = vi.fn();
    setUp(document, { location: pageAt("http://127.0.0.1:48160/desktop"), navigate });
    expect($("lost").textContent).toBe("Kaybolan sayfa: http://127.0.0.1:48160/desktop");
    expect(navigate).not.toHaveBeenCalled();
    $("retry").click();
    $("retry").click();
    expect(navigate.mock.calls).toEqual([
      ["http://127.0.0.1:48160/desktop"],
      ["http://127.0.0.1:48160/desktop"],
    ]);
  });

  it("goes to the start page when there is no page to go back to", () => {
    const navigate = vi.fn();
    setUp(document, { location: pageAt("javascript:alert(1)"), navigate });
    expect($("lost").textContent).toBe("Açılacak sayfa bilinmiyor; başlangıç sayfası açılacak.");
    $("retry").click();
    expect(navigate.mock.calls).toEqual([[START_PAGE]]);
  });
});

describe("a page that could not be loaded", () => {
  beforeEach(() => loadBody(document, errorHtml));
  afterEach(() => vi.useRealTimers());

  const failedAt = (query) => new URL(`orvan-app://app/error.html?${new URLSearchParams(query)}`);

  it.each([
    ["ulasilamiyor", "Orvan sunucusuna ulaşılamıyor."],
    ["ad", "Sunucu bulunamadı."],
    ["zaman", "Sunucu zamanında yanıt vermedi."],
    ["ag", "Ağ bağlantısı yok."],
    ["sertifika", "Bağlantı güvenli değil."],
    ["diger", "Sayfa açılamadı."],
    ["bilinmeyen", "Sayfa açılamadı."],
  ])("names the cause %s", (neden, title) => {
    expect(failureText(failedAt({ adres: "https://orvan.example/", neden }).search).title).toBe(
      title,
    );
  });

  it("names what is wrong with a certificate, its names and when it is valid", () => {
    const { lines } = failureText(
      failedAt({
        adres: "https://127.0.0.1:48443/",
        neden: "sertifika",
        ana: "127.0.0.1",
        konu: "CN=orvan-demo",
        veren: "CN=orvan-demo",
        baslangic: "1767225600",
        bitis: "1798761600",
        sorun: "guvenilmeyen,baska-ad,<script>",
      }).search,
    );
    expect(lines.slice(0, 5)).toEqual([
      "Sertifika, sistemin güvendiği bir sertifika yetkilisince imzalanmamış.",
      "Sertifika başka bir sunucu adı için verilmiş.",
      "Sunucu: 127.0.0.1",
      "Sertifika: CN=orvan-demo",
      "Veren: CN=orvan-demo",
    ]);
    expect(lines[5]).toMatch(/^Geçerlilik: .*2026.* – .*2027/);
    expect(lines.at(-1)).toMatch(/devam edilemez/);
  });

  it("shows its lines as text, and offers no way past a certificate", () => {
    setUp(document, {
      location: failedAt({ adres: "https://x.example/", neden: "sertifika", konu: "<b>CN</b>" }),
      navigate: vi.fn(),
      probe: async () => false,
    });
    expect(document.querySelector("#details b")).toBeNull();
    expect($("details").textContent).toContain("Sertifika: <b>CN</b>");
    expect([...document.querySelectorAll("button")].map((b) => b.id)).toEqual(["retry"]);
  });

  it("tries the lost page by itself and goes back as soon as it answers", async () => {
    vi.useFakeTimers();
    const navigate = vi.fn();
    let up = false;
    const probe = vi.fn(async () => up);
    let networkBack = null;
    setUp(document, {
      location: failedAt({ adres: "http://127.0.0.1:48160/desktop", neden: "ulasilamiyor" }),
      navigate,
      probe,
      onNetworkBack: (again) => (networkBack = again),
    });
    expect($("next").textContent).toBe("3 saniye sonra kendiliğinden yeniden denenecek.");
    await vi.advanceTimersByTimeAsync(3000);
    expect(probe.mock.calls).toEqual([["http://127.0.0.1:48160/desktop"]]);
    expect($("next").textContent).toBe("6 saniye sonra kendiliğinden yeniden denenecek.");
    up = true;
    networkBack();
    await vi.advanceTimersByTimeAsync(0);
    expect(navigate.mock.calls).toEqual([["http://127.0.0.1:48160/desktop"]]);
    await vi.advanceTimersByTimeAsync(600000);
    expect(probe).toHaveBeenCalledTimes(2);
  });

  it("waits for the user after a page that kept ending", async () => {
    vi.useFakeTimers();
    const probe = vi.fn(async () => true);
    setUp(document, { location: pageAt("http://127.0.0.1:48160/"), navigate: vi.fn(), probe });
    await vi.advanceTimersByTimeAsync(600000);
    expect(probe).not.toHaveBeenCalled();
    expect($("failMsg").textContent).toBe("Sayfa kısa sürede birkaç kez kapandı.");
  });
});
