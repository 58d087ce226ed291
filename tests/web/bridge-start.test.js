// @vitest-environment node
// The bridge's start-up: deep-link session, key handler, published object,
// host access and the ready log line.
import { expect, it } from "vitest";
import { bridgeHarness, describeBrowser } from "./bridge-fixture.js";

describeBrowser("page bridge start-up", () => {
  const h = bridgeHarness();

  const LONG = "s".repeat(100) + "t".repeat(28) + "uu";
  it.each([
    ["#session=abcd", "abcd", ""],
    ["#session=abc", null, "#session=abc"],
    ["#x=1&session=oturum_01.A-b", "oturum_01.A-b", ""],
    ["#session=ab12!sonrası", "ab12", ""],
    ["#session=abc&session=uzun-id", "uzun-id", ""],
    [`#session=${LONG}`, LONG.slice(0, 128), ""],
    ["#xsession=abcd", null, "#xsession=abcd"],
    ["#session=ab%20cd", null, "#session=ab%20cd"],
    ["#diger=1", null, "#diger=1"],
  ])("fragment %s stores %j and leaves %j", async (hash, stored, kept) => {
    const p = await h.open(`/desktop?q=1${hash}`);
    const state = await p.page.evaluate(() => ({
      stored: localStorage.getItem("spec_session"),
      href: location.href,
      entries: history.length - window.__rec.historyAtStart,
      shown: document.getElementById("session").textContent,
    }));
    expect(state.stored).toBe(stored);
    expect(state.href).toBe(`${h.base}/desktop?q=1${kept}`);
    expect(state.entries).toBe(0);
    // Stored before the page's own scripts ran: the page shows it on first load.
    expect(state.shown).toBe(stored === null ? "" : `Oturum: ${stored}`);
    // Replaced in place: the page was requested once, never reloaded.
    expect(await h.requests("/desktop")).toHaveLength(1);
  });

  it("removes the fragment without reloading the page", async () => {
    const p = await h.open("/?a=1#b=2&session=yeni.oturum");
    await p.page.evaluate(() => (window.__marker = "aynı belge"));
    await p.untilPasses(1);
    expect(
      await p.page.evaluate(() => [
        window.__marker,
        location.href,
        history.length - window.__rec.historyAtStart,
        localStorage.getItem("spec_session"),
      ]),
    ).toEqual(["aynı belge", `${h.base}/?a=1`, 0, "yeni.oturum"]);
    expect((await h.requests("/?a=1")).map((r) => r.method)).toEqual(["GET"]);
  });

  it.each([
    ["#session=ikinci.oturum", "ikinci.oturum", 2],
    ["#bolum=2", null, 1],
  ])(
    "a later fragment %s on the same page stores %j; requests of the page: %i",
    async (hash, stored, loads) => {
      const p = await h.open("/?a=1");
      await p.page.evaluate((fragment) => (location.hash = fragment), hash);
      await p.page.waitForFunction(() => !location.hash || location.hash === "#bolum=2");
      if (loads === 2)
        await p.page.waitForFunction(() => document.getElementById("session").textContent !== "");
      expect(await p.page.evaluate(() => localStorage.getItem("spec_session"))).toBe(stored);
      expect(await h.requests("/?a=1")).toHaveLength(loads);
      if (stored) {
        expect(await p.page.evaluate(() => document.getElementById("session").textContent)).toBe(
          `Oturum: ${stored}`,
        );
      }
    },
  );

  it("keeps working when local storage refuses the deep link", async () => {
    const p = await h.open("/#session=abcd", {
      host: { failStorage: ["localStorage"] },
    });
    expect(await p.page.evaluate(() => location.hash)).toBe("");
    expect(await p.page.evaluate(() => typeof window.__orvanDesktop.prefill)).toBe("function");
  });

  it("ignores the fragment on a page that is not http", async () => {
    const p = await h.open("data:text/html,<p>yerel</p>#session=abcd");
    expect(await p.page.evaluate(() => location.hash)).toBe("#session=abcd");
  });

  it.each([
    ["Control+Comma", 1],
    ["Meta+Comma", 1],
    ["Comma", 0],
    ["Control+Period", 0],
    ["Alt+Comma", 0],
  ])("%s opens the settings %i time(s)", async (keys, times) => {
    const p = await h.open("/");
    await p.page.evaluate(() => {
      window.__prevented = [];
      document.addEventListener("keydown", (e) => {
        if (e.code !== "ControlLeft" && e.code !== "MetaLeft" && e.code !== "AltLeft")
          window.__prevented.push(e.defaultPrevented);
      });
    });
    await p.page.keyboard.press(keys);
    expect(await p.commands("open_settings")).toHaveLength(times);
    expect(await p.page.evaluate(() => window.__prevented)).toEqual([times === 1]);
  });

  it("opens the settings from a page that is not http", async () => {
    const p = await h.open("data:text/html,<p>yerel</p>");
    await p.page.keyboard.press("Control+Comma");
    expect(await p.commands("open_settings")).toEqual([{}]);
  });

  it("runs once when injected twice: one listener set, one timer", async () => {
    const p = await h.open("/", { bridges: 2 });
    await p.untilPasses(1);
    await p.page.keyboard.press("Control+Comma");
    await p.nextPass();
    await p.run(10000);
    await p.untilPasses(3);
    expect(await p.commands("open_settings")).toHaveLength(1);
    expect(await p.commands("get_settings")).toHaveLength(1);
    expect((await p.logs()).filter((m) => m.startsWith("köprü hazır"))).toHaveLength(1);
    expect(await h.requests("/api/notifications")).toHaveLength(3);
  });

  it.each([
    ["/", "köprü hazır / composer=main"],
    ["/desktop", "köprü hazır /desktop composer=main"],
    ["/studio", "köprü hazır /studio composer=studio"],
    ["/projeler", "köprü hazır /projeler composer=yok"],
  ])("logs the ready line on %s", async (path, line) => {
    const p = await h.open(path);
    await p.untilPasses(1);
    expect((await p.calls()).slice(0, 2)).toEqual([
      { cmd: "log_event", args: { msg: line } },
      { cmd: "get_settings", args: {} },
    ]);
  });

  it("logs a failed settings read", async () => {
    const p = await h.open("/", {
      host: { reject: { get_settings: "ayar yok" } },
    });
    await p.untilPasses(1);
    expect(await p.logs()).toContain("get_settings hata ayar yok");
  });

  it("does no service work on a page that is not http", async () => {
    const p = await h.open("data:text/html,<p>yerel</p>");
    await p.run(20000);
    expect(await p.calls()).toEqual([]);
    expect(await p.page.evaluate(() => window.__rec.net)).toEqual([]);
    expect(await p.page.evaluate(() => Object.keys(window.__orvanDesktop).sort())).toEqual(
      ["attachImage", "openSettings", "prefill", "quick", "quickAsk", "screenshot", "toast"].sort(),
    );
  });

  it.each([
    ["openSettings", "open_settings"],
    ["screenshot", "screenshot_to_chat"],
    ["quick", "open_quick"],
  ])("%s invokes %s and hands over its answer", async (member, cmd) => {
    const p = await h.open("/", {
      host: { answers: { [cmd]: "cevap" } },
    });
    expect(await p.api(member)).toBe("cevap");
    expect(await p.commands(cmd)).toEqual([{}]);
  });

  it.each([
    ["openSettings", "open_settings"],
    ["screenshot", "screenshot_to_chat"],
    ["quick", "open_quick"],
  ])("%s hands the host's refusal of %s to its caller", async (member, cmd) => {
    const p = await h.open("/", {
      host: { reject: { [cmd]: "pencere açılamadı" } },
    });
    const failure = await p.page.evaluate(
      (m) =>
        window.__orvanDesktop[m]().then(
          () => "yok",
          (e) => e,
        ),
      member,
    );
    expect(failure).toBe("pencere açılamadı");
  });

  it.each([
    ["no host object", "none"],
    ["a host object without core", "nocore"],
  ])("with %s every command call fails with kabuk yok", async (_, host) => {
    const p = await h.open("/", { host: { host } });
    const failures = await p.page.evaluate(async () => {
      const out = [];
      for (const m of ["openSettings", "screenshot", "quick"])
        await window.__orvanDesktop[m]().then(
          () => out.push("başarılı"),
          (e) => out.push([e instanceof Error, e.message]),
        );
      return out;
    });
    expect(failures).toEqual([
      [true, "kabuk yok"],
      [true, "kabuk yok"],
      [true, "kabuk yok"],
    ]);
    // The page itself keeps working: the poll still runs, the keys do nothing.
    await p.untilPasses(1);
    await p.page.keyboard.press("Control+Comma");
    expect(await p.api("prefill", "yine de", false)).toBe(true);
    expect(await p.value("input")).toBe("yine de");
  });
});
