// @vitest-environment node
// A palette question sent from the main window's page to the service, and
// the answer sent back with quick_reply.
import { expect, it } from "vitest";
import { createState } from "../../tools/demo-service/state.mjs";
import {
  LOGIN_NEEDED,
  NOT_CONNECTED,
  T0,
  bridgeHarness,
  describeBrowser,
} from "./bridge-fixture.js";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describeBrowser("page bridge quickAsk", () => {
  const h = bridgeHarness();

  // Asks and waits for the one quick_reply that every ask ends with.
  async function ask(p, text, id) {
    const before = (await p.commands("quick_reply")).length;
    expect(await p.api("quickAsk", text, id)).toBeUndefined();
    await expect.poll(async () => (await p.commands("quick_reply")).length).toBe(before + 1);
    return (await p.commands("quick_reply"))[before].payload;
  }

  const chats = async () =>
    (await h.requests("/api/chat")).map((r) => ({
      type: r.headers["content-type"],
      body: JSON.parse(r.body),
    }));

  it("answers at once on a page that is not http, without a request", async () => {
    const p = await h.open("data:text/html,<p>yerel</p>");
    expect(await ask(p, "merhaba", 4)).toEqual({ error: NOT_CONNECTED, id: 4 });
    expect(await p.page.evaluate(() => window.__rec.net)).toEqual([]);
    expect(await h.requests("/api/chat")).toEqual([]);
  });

  it("posts the question and sends the answer with its quick session", async () => {
    const p = await h.open("/");
    const payload = await ask(p, "Bu hata ne demek?", 7);
    const session = await p.page.evaluate(() => localStorage.getItem("orvan_quick_session"));
    expect(session).toMatch(UUID);
    expect(await chats()).toEqual([
      {
        type: "application/json",
        body: { session_id: session, message: "Bu hata ne demek?", ui: "1" },
      },
    ]);
    // What the demo service answers to this text.
    const { reply } = createState().answer("Bu hata ne demek?");
    expect(Object.keys(payload)).toEqual(["reply", "phase", "project", "task", "session", "id"]);
    expect(payload).toEqual({
      reply,
      phase: "chat",
      project: null,
      task: null,
      session,
      id: 7,
    });
    // The same session serves the next question.
    const second = await ask(p, "Bir not uygulaması yap", 8);
    expect(second).toMatchObject({
      phase: "building",
      project: "not-uygulamasi",
      task: "t-1",
      session,
      id: 8,
    });
    expect((await chats()).map((c) => c.body.session_id)).toEqual([session, session]);
  });

  it("keeps using a stored quick session", async () => {
    const p = await h.open("/");
    await p.page.evaluate(() => localStorage.setItem("orvan_quick_session", "q-eski"));
    expect((await ask(p, "selam", 1)).session).toBe("q-eski");
    expect((await chats())[0].body.session_id).toBe("q-eski");
  });

  it.each([
    ["without UUIDs", { noUuid: true }, `q-${T0}`, `q-${T0}`],
    ["without local storage", { failStorage: ["localStorage"] }, `q-${T0}`, "kayıt yok"],
  ])("falls back to q- and the time %s", async (_, host, session, stored) => {
    const p = await h.open("/", { host });
    expect((await ask(p, "selam", 2)).session).toBe(session);
    expect(
      await p.page.evaluate(() => {
        try {
          return localStorage.getItem("orvan_quick_session");
        } catch (_) {
          return "kayıt yok";
        }
      }),
    ).toBe(stored);
  });

  it("asks for a login and brings the main window forward on 401", async () => {
    await h.control("/__demo/login", { loggedIn: false });
    const p = await h.open("/");
    const payload = await ask(p, "merhaba", 3);
    expect(payload).toEqual({ error: LOGIN_NEEDED, login: true, id: 3 });
    expect(Object.keys(payload)).toEqual(["error", "login", "id"]);
    expect(await p.commands("show_main")).toEqual([{}]);
  });

  it("still answers when show_main fails", async () => {
    await h.control("/__demo/login", { loggedIn: false });
    const p = await h.open("/", { host: { reject: { show_main: "yok" } } });
    expect(await ask(p, "merhaba", 3)).toEqual({
      error: LOGIN_NEEDED,
      login: true,
      id: 3,
    });
  });

  it.each([
    [
      "an error status with a JSON body",
      { status: 500, type: "application/json", body: '{"error":"iç hata"}' },
      { reply: "", phase: "chat", project: null, task: null },
    ],
    [
      "a JSON null body",
      { status: 200, type: "application/json", body: "null" },
      { reply: "", phase: "chat", project: null, task: null },
    ],
    [
      "other values as they are",
      {
        status: 202,
        type: "application/json",
        body: '{"reply":"**tamam**","phase":"review","project":"site","task_id":"t-9"}',
      },
      { reply: "**tamam**", phase: "review", project: "site", task: "t-9" },
    ],
  ])("gives an answer payload for %s", async (_, fault, answer) => {
    await h.control("/__demo/fault", { path: "/api/chat", ...fault });
    const p = await h.open("/");
    const payload = await ask(p, "merhaba", 5);
    const session = await p.page.evaluate(() => localStorage.getItem("orvan_quick_session"));
    expect(payload).toEqual({ ...answer, session, id: 5 });
    expect(await p.commands("show_main")).toEqual([]);
  });

  it.each([
    [
      "a body that is not JSON",
      { status: 200, body: "<html>bakım</html>" },
      () => new Response("<html>bakım</html>").json().catch((e) => e.message),
    ],
    [
      "a dropped connection",
      { drop: true },
      () => fetch("/api/chat", { method: "POST", body: "{}" }).catch((e) => e.message),
    ],
  ])("reports a connection error for %s", async (_, fault, message) => {
    await h.control("/__demo/fault", { path: "/api/chat", ...fault });
    const p = await h.open("/");
    const expected = await p.page.evaluate(message);
    expect(expected).toMatch(/\S/);
    expect(await ask(p, "merhaba", 6)).toEqual({
      error: `Bağlantı hatası: ${expected}`,
      id: 6,
    });
  });

  it("ignores a failing quick_reply", async () => {
    const p = await h.open("/", {
      host: { reject: { quick_reply: "palet yok" } },
    });
    expect(await ask(p, "merhaba", 1)).toMatchObject({ phase: "chat", id: 1 });
  });
});
