// @vitest-environment node
// The demo service's side of the service contract and its test controls.
import crypto from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startDemoService } from "../../tools/demo-service/server.mjs";
import { isBuildRequest, projectName } from "../../tools/demo-service/state.mjs";

describe("demo service contract", () => {
  let service;
  let base;
  let other;

  beforeAll(async () => {
    service = await startDemoService({ ports: [0, 0] });
    [base, other] = service.servers.map((s) => `http://127.0.0.1:${s.address().port}`);
  });
  afterAll(() => service.close());
  beforeEach(async () => {
    await post("/__demo/reset", {});
  });

  async function post(path, body, { raw, headers, at = base } = {}) {
    const res = await fetch(at + path, {
      method: "POST",
      headers,
      body: raw ?? JSON.stringify(body),
    });
    const text = await res.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: res.status, json, text, res };
  }
  const get = async (path, at = base) => {
    const res = await fetch(at + path);
    return { status: res.status, json: await res.json() };
  };

  describe("POST /api/chat", () => {
    it.each([
      ["Merhaba, nasılsın?", false],
      ["Bir blog sitesi YAP", true],
      ["Yeni bir API oluştur", true],
      ["OLUŞTUR", true],
      ["build me a game", true],
      ["Yapay zekâ nedir", true],
      ["durum ne", false],
    ])("%j asks to build: %s", (message, build) => {
      expect(isBuildRequest(message)).toBe(build);
    });

    it("answers a plain message as chat, with markup", async () => {
      const { status, json } = await post("/api/chat", {
        session_id: "s1",
        message: "Merhaba",
        ui: "1",
      });
      expect(status).toBe(200);
      expect(json).toEqual({
        reply: expect.stringContaining("**"),
        phase: "chat",
        project: null,
        task_id: null,
      });
      expect(json.reply).toContain("`Merhaba`");
      expect(json.reply).toMatch(/^- /m);
    });

    it("starts numbered tasks for build requests", async () => {
      const ask = (message) => post("/api/chat", { session_id: "s1", message, ui: "1" });
      const first = (await ask("Bana bir todo uygulaması yap")).json;
      const second = (await ask("Ödeme servisi oluştur")).json;
      expect([first.phase, first.project, first.task_id]).toEqual([
        "building",
        "todo-uygulamasi",
        "t-1",
      ]);
      expect([second.phase, second.project, second.task_id]).toEqual([
        "building",
        "odeme-servisi",
        "t-2",
      ]);
      expect(first.reply).toContain("**todo-uygulamasi**");
      expect(first.reply).toContain("`t-1`");
    });

    it.each([
      ["no JSON", { raw: "merhaba" }],
      ["no message", { body: { session_id: "s" } }],
      ["a number as message", { body: { session_id: "s", message: 3 } }],
    ])("refuses a body with %s", async (_, { raw, body }) => {
      const { status, json } = await post("/api/chat", body, { raw });
      expect(status).toBe(400);
      expect(typeof json.error).toBe("string");
    });

    it("answers 401 while logged out, on every port", async () => {
      expect((await post("/__demo/login", { loggedIn: false })).json).toEqual({
        ok: true,
        loggedIn: false,
      });
      for (const at of [base, other]) {
        const chat = await post("/api/chat", { session_id: "s", message: "x" }, { at });
        expect(chat.status).toBe(401);
        expect((await get("/api/notifications", at)).status).toBe(401);
      }
      await post("/__demo/login", { loggedIn: true });
      expect((await post("/api/chat", { session_id: "s", message: "x" })).status).toBe(200);
    });

    it.each([{}, { loggedIn: "hayır" }, null])("refuses the login switch %j", async (body) => {
      expect((await post("/__demo/login", body)).status).toBe(400);
    });
  });

  describe("notification feed", () => {
    it("answers the items newest first and keeps them as given", async () => {
      expect((await get("/api/notifications")).json).toEqual({ items: [] });
      await post("/__demo/notifications", { id: "1", project: "a", text: "x" });
      const added = await post("/__demo/notifications", [
        { id: "2", text: "y" },
        { text: "kimliksiz" },
        null,
      ]);
      expect(added.json).toEqual({ ok: true, count: 4 });
      expect(added.res.headers.get("access-control-allow-origin")).toBe("*");
      const expected = [
        null,
        { text: "kimliksiz" },
        { id: "2", text: "y" },
        { id: "1", project: "a", text: "x" },
      ];
      expect((await get("/api/notifications", other)).json).toEqual({
        items: expected,
      });
      expect((await get("/__demo/notifications")).json).toEqual(expected);
    });

    it.each([["3"], ['"metin"'], ["null"], ["{"]])("refuses %s as an item", async (raw) => {
      expect((await post("/__demo/notifications", null, { raw })).status).toBe(400);
    });

    it("empties on reset", async () => {
      await post("/__demo/notifications", { id: "1" });
      const { json } = await post("/__demo/reset", {});
      expect(json.cleared.notifications).toBe(1);
      expect((await get("/api/notifications")).json).toEqual({ items: [] });
    });
  });

  describe("faults", () => {
    it("replaces answers until cleared", async () => {
      const set = await post("/__demo/fault", {
        path: "/api/notifications",
        status: 503,
      });
      expect(set.json).toEqual({
        ok: true,
        path: "/api/notifications",
        fault: { status: 503 },
      });
      const failed = await fetch(`${base}/api/notifications`);
      expect([failed.status, await failed.json()]).toEqual([503, { error: "demo arıza" }]);

      await post("/__demo/fault", {
        path: "/api/chat",
        status: 200,
        body: "<html>bakım</html>",
      });
      const raw = await post("/api/chat", { session_id: "s", message: "x" });
      expect([raw.status, raw.text]).toEqual([200, "<html>bakım</html>"]);
      expect(raw.res.headers.get("content-type")).toBe("text/html; charset=utf-8");

      await post("/__demo/fault", { path: "/api/notifications" });
      await post("/__demo/fault", { path: "/api/chat" });
      expect((await get("/api/notifications")).status).toBe(200);
      expect((await post("/api/chat", { session_id: "s", message: "x" })).status).toBe(200);
    });

    it("drops the connection when asked", async () => {
      await post("/__demo/fault", { path: "/api/upload", drop: true });
      await expect(
        fetch(`${base}/api/upload?session=s&name=a.png`, {
          method: "POST",
          body: "x",
        }),
      ).rejects.toThrow();
      await post("/__demo/reset", {});
      const after = await post("/api/upload?session=s&name=a.png", null, {
        raw: "x",
      });
      expect(after.json).toEqual({ ok: true, name: "a.png" });
    });

    it.each([
      [{ path: "/api/health", status: 500 }],
      [{ path: "/api/chat", status: 99 }],
      [{ path: "/api/chat", status: 500, body: 3 }],
      [[]],
    ])("refuses %j", async (body) => {
      expect((await post("/__demo/fault", body)).status).toBe(400);
    });
  });

  describe("POST /api/upload", () => {
    const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff, 0x10]);

    it("stores the raw bytes for the session and answers the name", async () => {
      const { status, json } = await post(
        "/api/upload?session=oturum%201&name=ekran_101010.png",
        null,
        { raw: bytes, headers: { "Content-Type": "image/png" } },
      );
      expect(status).toBe(200);
      expect(json).toEqual({ ok: true, name: "ekran_101010.png" });
      expect((await get("/__demo/uploads")).json).toEqual([
        {
          session: "oturum 1",
          name: "ekran_101010.png",
          type: "image/png",
          size: bytes.length,
          sha256: crypto.createHash("sha256").update(bytes).digest("hex"),
        },
      ]);
    });

    it("keeps only the last part of a name with a path", async () => {
      const { json } = await post(
        `/api/upload?session=s&name=${encodeURIComponent("../../x/y.png")}`,
        null,
        { raw: bytes },
      );
      expect(json).toEqual({ ok: true, name: "y.png" });
    });

    it.each(["/api/upload?name=a.png", "/api/upload?session=s"])("refuses %s", async (path) => {
      const { status, json } = await post(path, null, { raw: bytes });
      expect(status).toBe(400);
      expect(json.ok).toBe(false);
    });

    it("answers ok false with the switched-on error, until cleared", async () => {
      expect((await post("/__demo/upload", { error: "disk dolu" })).json).toEqual({
        ok: true,
        error: "disk dolu",
      });
      const failed = await post("/api/upload?session=s&name=a.png", null, {
        raw: bytes,
      });
      expect(failed.json).toEqual({ ok: false, error: "disk dolu" });
      expect((await get("/__demo/uploads")).json).toEqual([]);
      await post("/__demo/upload", { error: null });
      const ok = await post("/api/upload?session=s&name=a.png", null, {
        raw: bytes,
      });
      expect(ok.json.ok).toBe(true);
    });

    it("answers 401 while logged out", async () => {
      await post("/__demo/login", { loggedIn: false });
      const { status, json } = await post("/api/upload?session=s&name=a.png", null, { raw: bytes });
      expect(status).toBe(401);
      expect(json.ok).toBe(false);
    });
  });

  it.each([
    ["Todo uygulaması yap", "todo-uygulamasi"],
    ["Bana bir şık ÇİZİM aracı oluştur", "sik-cizim-araci"],
    ["yap", "demo-proje"],
  ])("names the project of %j %j", (message, name) => {
    expect(projectName(message)).toBe(name);
  });

  it("serves a page without chat box at /projeler", async () => {
    const res = await fetch(`${base}/projeler`);
    const html = await res.text();
    expect(res.status).toBe(200);
    for (const id of ['id="input"', 'id="form"', 'id="ci"', 'id="ci2"'])
      expect(html).not.toContain(id);
  });

  it("serves the context-menu page with its link, and the picture it shows", async () => {
    const page = await (
      await fetch(`${base}/__demo/menu?link=https%3A%2F%2Fa.example%2Fx%3Fq%3D1%26r%3D2`)
    ).text();
    expect(page).toContain('href="https://a.example/x?q=1&amp;r=2"');
    expect(page).toContain('src="/gorsel.png"');
    const refused = await (await fetch(`${base}/__demo/menu?link=javascript%3Aalert(1)`)).text();
    expect(refused).not.toContain("javascript:");
    const picture = await fetch(`${base}/gorsel.png`);
    expect(picture.headers.get("content-type")).toBe("image/png");
    expect([...new Uint8Array(await picture.arrayBuffer()).slice(1, 4)]).toEqual([
      0x50, 0x4e, 0x47,
    ]);
  });

  it("keeps the request record across the new endpoints", async () => {
    await post("/api/chat", { session_id: "s", message: "x" });
    await post("/__demo/notifications", { id: "1" });
    const record = (await get("/__demo/requests")).json;
    expect(record.map((r) => `${r.method} ${r.path}`)).toEqual(["POST /api/chat"]);
  });
});
