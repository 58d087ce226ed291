// @vitest-environment node
// The notification feed: priming, native notifications, the unread badge and
// the permission check.
import { expect, it } from "vitest";
import { SETTINGS, bridgeHarness, describeBrowser } from "./bridge-fixture.js";

describeBrowser("page bridge notification poll", () => {
  const h = bridgeHarness();

  const feed = (items) => h.control("/__demo/notifications", items);
  const fault = (f) => h.control("/__demo/fault", { path: "/api/notifications", ...f });
  const shown = async (p) => p.commands("notification.sendNotification");
  const badges = async (p) => (await p.commands("set_badge")).map((a) => a.count);
  const backlog = Array.from({ length: 5 }, (_, i) => ({
    id: `eski-${i}`,
    project: "arşiv",
    text: `eski ${i}`,
  }));

  it("only records the backlog on the first pass and clears the badge once", async () => {
    await feed(backlog);
    const p = await h.open("/");
    await p.untilPasses(1);
    expect(await p.calls()).toEqual([
      { cmd: "log_event", args: { msg: "köprü hazır / composer=main" } },
      { cmd: "get_settings", args: {} },
      { cmd: "notification.isPermissionGranted" },
      { cmd: "log_event", args: { msg: "bildirim yoklama ok: 5 öğe" } },
      { cmd: "set_badge", args: { count: null } },
    ]);
    const requests = (await p.page.evaluate(() => window.__rec.net)).filter(
      (n) => n.step === "request",
    );
    expect(requests).toEqual([
      {
        url: "/api/notifications",
        step: "request",
        method: "GET",
        cache: "no-store",
        credentials: "include",
      },
    ]);
    // The backlog stays quiet on later passes too.
    await p.nextPass();
    expect(await shown(p)).toEqual([]);
    expect(await badges(p)).toEqual([null]);
  });

  it("announces new items in the background, counts them and clears on focus", async () => {
    await feed(backlog);
    const p = await h.open("/");
    await p.untilPasses(1);
    await p.setFront(false);
    await feed([
      { id: "n1", project: "site", text: "Görev bitti" },
      { id: "n2", text: 42, session: "" },
      { id: "n3", project: "api", session: "s-42" },
      { id: "n5", session: 7 },
    ]);
    await p.nextPass();
    // Oldest first; a session or project goes along for the click.
    expect(await shown(p)).toEqual([
      { title: "Orvan · site", body: "Görev bitti", project: "site" },
      { title: "Orvan", body: "42" },
      { title: "Orvan · api", body: "", project: "api", session: "s-42" },
      { title: "Orvan", body: "" },
    ]);
    expect(await badges(p)).toEqual([null, 4]);

    // Nothing new: nothing sent.
    await p.nextPass();
    expect(await badges(p)).toEqual([null, 4]);

    // Focus and visibility both arrive; the badge is cleared once.
    await p.setFront(true);
    expect(await badges(p)).toEqual([null, 4, null]);

    // In front, new items still show but are not unread.
    await feed({ id: "n4", project: "site", text: "QA geçti" });
    await p.nextPass();
    expect((await shown(p)).slice(4)).toEqual([
      { title: "Orvan · site", body: "QA geçti", project: "site" },
    ]);
    expect(await badges(p)).toEqual([null, 4, null]);
    expect(await h.requests("/api/notifications")).toHaveLength(4);
  });

  it.each([
    ["hidden but focused", true, false],
    ["visible but not focused", false, true],
  ])("counts items as unread while the page is %s", async (_, focus, visible) => {
    const p = await h.open("/");
    await p.untilPasses(1);
    await p.page.evaluate(
      ([f, v]) => Object.assign(window.__rec, { focus: f, visible: v }),
      [focus, visible],
    );
    await feed({ id: "x", text: "yeni" });
    await p.nextPass();
    expect(await badges(p)).toEqual([null, 1]);
  });

  it("handles each id once and ignores items without id", async () => {
    const p = await h.open("/");
    await p.untilPasses(1);
    await p.setFront(false);
    await feed([
      { id: "a", text: "bir" },
      { id: "a", text: "iki" },
      { text: "kimliksiz" },
      null,
      { id: "", text: "boş kimlik" },
      { id: null, text: "null kimlik" },
      "düz metin",
      { id: 7, text: "sayı kimlik" },
    ]);
    await p.nextPass();
    await p.nextPass();
    expect(await shown(p)).toEqual([
      { title: "Orvan", body: "bir" },
      { title: "Orvan", body: "sayı kimlik" },
    ]);
    expect(await badges(p)).toEqual([null, 2]);
  });

  it.each([
    ["the notifications setting is off", { settings: { ...SETTINGS, notifications: false } }],
    ["the host has no notifications", { notification: false }],
  ])("counts but does not notify when %s", async (_, host) => {
    const p = await h.open("/", { host });
    await p.untilPasses(1);
    await p.setFront(false);
    await feed({ id: "x", text: "yeni" });
    await p.nextPass();
    expect(await shown(p)).toEqual([]);
    expect(await badges(p)).toEqual([null, 1]);
  });

  it.each([
    ["the settings cannot be read", { reject: { get_settings: "okunamadı" } }],
    ["the settings come back empty", { settings: null }],
    ["sending a notification fails", { notifyFails: true }],
  ])("keeps notifying when %s", async (_, host) => {
    const p = await h.open("/", { host });
    await p.untilPasses(1);
    await p.setFront(false);
    await feed([
      { id: "x", text: "bir" },
      { id: "y", text: "iki" },
    ]);
    await p.nextPass();
    expect((await shown(p)).map((n) => n.body)).toEqual(["bir", "iki"]);
    expect(await badges(p)).toEqual([null, 2]);
  });

  it.each([
    [true, "granted", ["notification.isPermissionGranted"]],
    [false, "granted", ["notification.isPermissionGranted", "notification.requestPermission"]],
    [false, "denied", ["notification.isPermissionGranted", "notification.requestPermission"]],
    [false, "throw", ["notification.isPermissionGranted", "notification.requestPermission"]],
  ])(
    "asks for permission (granted %s, request %s) and still tries to notify",
    async (granted, permission, asked) => {
      const p = await h.open("/", { host: { granted, permission } });
      await p.untilPasses(1);
      expect((await p.calls()).map((c) => c.cmd).filter((c) => c.includes("Permission"))).toEqual(
        asked,
      );
      await feed({ id: "x", text: "yeni" });
      await p.nextPass();
      expect(await shown(p)).toEqual([{ title: "Orvan", body: "yeni" }]);
    },
  );

  it.each([
    ["an error status", { status: 503 }, 503],
    ["a logged-out session", null, 401],
  ])("logs %s before priming, then treats the next items as new", async (_, f, status) => {
    if (f) await fault(f);
    else await h.control("/__demo/login", { loggedIn: false });
    await feed({ id: "önceki", text: "arada" });
    const p = await h.open("/");
    await p.untilPasses(1);
    expect(await p.logs()).toEqual([
      "köprü hazır / composer=main",
      `bildirim yoklama HTTP ${status}`,
    ]);
    expect(await badges(p)).toEqual([]);

    await fault({});
    await h.control("/__demo/login", { loggedIn: true });
    await p.setFront(false);
    await p.nextPass();
    expect(await shown(p)).toEqual([{ title: "Orvan", body: "arada" }]);
    expect(await badges(p)).toEqual([1]);

    // Once primed, failures are not logged.
    await fault({ status: 500 });
    await p.nextPass();
    expect((await p.logs()).filter((m) => m.startsWith("bildirim"))).toEqual([
      `bildirim yoklama HTTP ${status}`,
    ]);
  });

  it.each([
    ["a body that is not JSON", { status: 200, body: "<html>bakım</html>" }],
    ["a dropped connection", { drop: true }],
  ])("stays unprimed after %s", async (_, f) => {
    await fault(f);
    await feed([
      { id: "a", text: "bir" },
      { id: "b", text: "iki" },
    ]);
    const p = await h.open("/");
    await p.untilPasses(1);
    expect(await p.logs()).toEqual(["köprü hazır / composer=main"]);
    expect(await badges(p)).toEqual([]);

    // The next good pass is the priming one: logged, nothing announced.
    await fault({});
    await p.setFront(false);
    await p.nextPass();
    expect(await p.logs()).toEqual(["köprü hazır / composer=main", "bildirim yoklama ok: 2 öğe"]);
    expect(await shown(p)).toEqual([]);
    expect(await badges(p)).toEqual([null]);
  });

  it.each([
    ["items is missing", '{"liste":[]}'],
    ["items is not an array", '{"items":{"id":"a"}}'],
    ["the body is null", "null"],
  ])("primes with no items when %s", async (_, body) => {
    await fault({ status: 200, type: "application/json", body });
    const p = await h.open("/");
    await p.untilPasses(1);
    expect(await p.logs()).toContain("bildirim yoklama ok: 0 öğe");
    expect(await badges(p)).toEqual([null]);
  });

  it("polls every 10 s and not sooner", async () => {
    const p = await h.open("/");
    await p.untilPasses(1);
    await p.run(9999);
    expect(await h.requests("/api/notifications")).toHaveLength(1);
    await p.run(1);
    await p.untilPasses(2);
    await p.run(20000);
    await p.untilPasses(4);
  });
});
