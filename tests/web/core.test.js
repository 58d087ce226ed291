import { afterEach, describe, expect, it, vi } from "vitest";
import { host, invoke, invokeOn, listen } from "../../web/src/core.js";

afterEach(() => {
  delete window.__KABUK__;
});

describe("core without the host object", () => {
  it.each([
    ["absent", undefined],
    ["without core", { event: {} }],
    ["with core but no invoke", { core: {} }],
    ["with a non-function invoke", { core: { invoke: "x" } }],
  ])("invoke rejects with 'kabuk yok' when the host object is %s", async (_, kabuk) => {
    if (kabuk !== undefined) window.__KABUK__ = kabuk;
    await expect(invoke("get_settings")).rejects.toBe("kabuk yok");
  });

  it("listen rejects with 'kabuk yok' without an event member", async () => {
    await expect(listen("settings-changed", () => {})).rejects.toBe("kabuk yok");
    window.__KABUK__ = { core: { invoke: async () => null } };
    await expect(listen("settings-changed", () => {})).rejects.toBe("kabuk yok");
  });

  it("host() is null", () => {
    expect(host()).toBeNull();
  });
});

describe("core with the host object", () => {
  it("passes command and arguments through, {} when none are given", async () => {
    const hostInvoke = vi.fn(async (cmd) => ({ answered: cmd }));
    window.__KABUK__ = { core: { invoke: hostInvoke } };
    await expect(invoke("get_settings")).resolves.toEqual({
      answered: "get_settings",
    });
    await invoke("set_settings", { server_url: "https://x.example/" });
    expect(hostInvoke.mock.calls).toEqual([
      ["get_settings", {}],
      ["set_settings", { server_url: "https://x.example/" }],
    ]);
  });

  it("hands on the host's rejection text unchanged", async () => {
    window.__KABUK__ = {
      core: { invoke: () => Promise.reject("izin yok: open_settings") },
    };
    await expect(invoke("open_settings")).rejects.toBe("izin yok: open_settings");
  });

  it("turns a host call that throws into a rejection", async () => {
    window.__KABUK__ = {
      core: {
        invoke: () => {
          throw "bozuk";
        },
      },
    };
    await expect(invoke("get_settings")).rejects.toBe("bozuk");
  });

  it("invokeOn calls through the host object it is given", async () => {
    const hostInvoke = vi.fn(async () => 7);
    await expect(invokeOn({ core: { invoke: hostInvoke } }, "app_version")).resolves.toBe(7);
    expect(hostInvoke).toHaveBeenCalledWith("app_version", {});
    await expect(invokeOn(null, "app_version")).rejects.toBe("kabuk yok");
  });

  it("listen delegates and resolves with the host's unlisten function", async () => {
    const unlisten = () => {};
    const hostListen = vi.fn(async () => unlisten);
    window.__KABUK__ = { event: { listen: hostListen } };
    const handler = () => {};
    await expect(listen("settings-changed", handler)).resolves.toBe(unlisten);
    expect(hostListen).toHaveBeenCalledWith("settings-changed", handler);
  });

  it("host() returns the injected object", () => {
    const kabuk = {
      core: { invoke: async () => null },
      window: {},
      clipboard: {},
    };
    window.__KABUK__ = kabuk;
    expect(host()).toBe(kabuk);
  });
});
