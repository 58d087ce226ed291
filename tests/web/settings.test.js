import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CLEARED,
  DEFAULT_SERVER_URL,
  DESKTOP_KEYS_NOTE,
  NO_SHORTCUTS_NOTE,
  GNOME_ADD,
  GNOME_REMOVE,
  PRESETS,
  SAVED,
  SAVED_SHOWN_MS,
  STATUS_RETRY_MS,
  setUp,
  shortcutFromKey,
} from "../../web/src/settings.js";
import { loadBody, readRepoFile, recordingCore } from "./page-fixture.js";

const settingsHtml = readRepoFile("web", "settings.html");
const css = readRepoFile("web", "src", "style.css");
const $ = (id) => document.getElementById(id);
const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

const STORED = {
  server_url: "https://orvan.example/desktop",
  fallback_local: true,
  notifications: false,
  badge: true,
  toggle_shortcut: "CmdOrCtrl+Shift+E",
  quick_shortcut: "CmdOrCtrl+Shift+Space",
  screenshot_shortcut: "",
  auto_update: false,
  close_to_tray: true,
};

// A host object that records every call (answers as in recordingCore); `autostart: null`
// leaves that member out, "on" starts it switched on.
function fakeHost(answers = {}, { autostart = true } = {}) {
  const { core, calls, called } = recordingCore(answers);
  const host = { core, window: { hide: vi.fn(async () => null) } };
  if (autostart) {
    let on = autostart === "on";
    host.autostart = {
      isEnabled: vi.fn(async () => on),
      enable: vi.fn(async () => {
        on = true;
      }),
      disable: vi.fn(async () => {
        on = false;
      }),
    };
  }
  return { host, calls, called };
}

function press(target, key, modifiers = {}) {
  const event = new KeyboardEvent("keydown", {
    key,
    bubbles: true,
    cancelable: true,
    ...modifiers,
  });
  target.dispatchEvent(event);
  return event;
}

describe("capturing a shortcut", () => {
  it.each([
    ["E", { ctrlKey: true, shiftKey: true }, "CmdOrCtrl+Shift+E"],
    ["E", { metaKey: true, shiftKey: true }, "CmdOrCtrl+Shift+E"],
    ["e", { ctrlKey: true, metaKey: true }, "CmdOrCtrl+E"],
    [" ", { altKey: true, shiftKey: true }, "Alt+Shift+Space"],
    ["ArrowUp", { ctrlKey: true }, "CmdOrCtrl+Up"],
    ["ArrowLeft", { altKey: true }, "Alt+Left"],
    ["F5", { shiftKey: true }, "Shift+F5"],
    ["Enter", { ctrlKey: true }, "CmdOrCtrl+Enter"],
    ["Tab", { altKey: true }, "Alt+Tab"],
    ["ş", { ctrlKey: true }, "CmdOrCtrl+Ş"],
    [",", { ctrlKey: true }, "CmdOrCtrl+,"],
    ["+", { ctrlKey: true }, "CmdOrCtrl+Plus"],
    // The order is fixed, whatever was pressed first.
    ["K", { shiftKey: true, altKey: true, ctrlKey: true }, "CmdOrCtrl+Alt+Shift+K"],
    // Nothing that names a combination leaves the field as it was.
    ["e", {}, "eski"],
    ["F5", {}, "eski"],
    ["Shift", { shiftKey: true }, "eski"],
    ["Control", { ctrlKey: true }, "eski"],
    ["Meta", { metaKey: true }, "eski"],
    ["Alt", { altKey: true, shiftKey: true }, "eski"],
    // Backspace and Delete empty it, with or without modifiers.
    ["Backspace", {}, ""],
    ["Delete", {}, ""],
    ["Backspace", { ctrlKey: true }, ""],
  ])("%j with %j gives %j", (key, modifiers, text) => {
    expect(shortcutFromKey({ key, ...modifiers }, "eski")).toBe(text);
  });
});

describe("the settings page", () => {
  let fake;
  let page;

  const start = async (answers = {}, options = {}) => {
    fake = fakeHost({ get_settings: STORED, app_version: "1.2.3", ...answers }, options);
    page = setUp(document, { host: fake.host, win: window });
    await page.loaded;
    await flush();
    return page;
  };
  const save = async () => {
    $("save").click();
    await flush();
  };

  beforeEach(() => {
    vi.useFakeTimers();
    loadBody(document, settingsHtml);
  });
  afterEach(() => {
    page?.stop();
    page = null;
    vi.useRealTimers();
  });

  it("carries every control with its Turkish text", () => {
    const doc = new DOMParser().parseFromString(settingsHtml, "text/html");
    expect(doc.title).toBe("Orvan Ayarları");
    expect(doc.body.className).toBe("pane");
    const text = (el) => el.textContent.replace(/\s+/g, " ").trim();
    expect([...document.querySelectorAll(".section > h2")].map(text)).toEqual([
      "Sunucu",
      "Bildirimler",
      "Kısayollar (alana tıkla, tuşlara bas)",
      "Sistem",
      "İzinler",
      "Oturum",
    ]);
    const labels = Object.fromEntries(
      [...document.querySelectorAll("label.row")].map((row) => [
        row.querySelector("input").id,
        [row.className, text(row)],
      ]),
    );
    expect(labels).toEqual({
      server_url: ["row", "Adres"],
      fallback_local: ["row chk", "Bulut erişilemezse yerel sunucuya otomatik geç"],
      notifications: ["row chk", "Filo bildirimleri (build hazır, QA sonucu, onay gerekiyor)"],
      badge: ["row chk", "Dock / menübar rozeti (okunmamış sayısı)"],
      toggle_shortcut: ["row", "Pencereyi getir/gizle"],
      quick_shortcut: ["row", "Hızlı Sor"],
      screenshot_shortcut: ["row", "Ekran görüntüsü → sohbet"],
      autostart: ["row chk", "Girişte otomatik başlat"],
      close_to_tray: ["row chk", "Pencere kapatılınca menübarda çalışmaya devam et"],
      auto_update: ["row chk", "Güncellemeleri otomatik denetle (kurmadan önce sorar)"],
    });
    // A check box comes before its label.
    for (const row of document.querySelectorAll("label.row.chk"))
      expect(row.firstElementChild.type).toBe("checkbox");
    for (const id of ["toggle_shortcut", "quick_shortcut", "screenshot_shortcut"]) {
      expect($(id).className).toBe("key");
      expect($(id).readOnly).toBe(true);
    }
    expect($("server_url").type).toBe("url");
    expect($("server_url").getAttribute("spellcheck")).toBe("false");
    expect(
      [...document.querySelectorAll(".preset > button")].map((b) => [b.className, b.textContent]),
    ).toEqual([
      ["mini", "Orvan Desktop"],
      ["mini", "Orvan AI"],
      ["mini", "Yerel (48160)"],
    ]);
    expect([$("checkUpd").className, $("checkUpd").textContent]).toEqual([
      "mini",
      "Güncellemeleri denetle",
    ]);
    expect($("checkUpd").nextElementSibling.id).toBe("updMsg");
    expect([$("resetPerms").className, $("resetPerms").nextElementSibling.id]).toEqual([
      "mini",
      "permsMsg",
    ]);
    expect(text(document.querySelector(".logo.sm"))).toBe("O");
    expect(text(document.querySelector(".shead h1"))).toBe("Ayarlar");
    expect(text($("ver").parentElement)).toBe("Orvan Desktop …");
    expect(text($("save"))).toBe("Kaydet");
    expect($("saved").closest(".sfoot")).toBe($("save").closest(".sfoot"));
  });

  it("loads the record, the version and the start-at-login state", async () => {
    await start({}, { autostart: "on" });
    expect(fake.called("log_event")[0]).toEqual({ msg: "ayarlar: hazır" });
    expect($("server_url").value).toBe(STORED.server_url);
    expect($("server_url").placeholder).toBe(DEFAULT_SERVER_URL);
    for (const id of ["fallback_local", "notifications", "badge", "auto_update", "close_to_tray"])
      expect([id, $(id).checked]).toEqual([id, STORED[id]]);
    for (const id of ["toggle_shortcut", "quick_shortcut", "screenshot_shortcut"])
      expect([id, $(id).value]).toEqual([id, STORED[id]]);
    expect($("ver").textContent).toBe("v1.2.3");
    expect($("ver").parentElement.textContent).toBe("Orvan Desktop v1.2.3");
    expect($("autostart").checked).toBe(true);
  });

  it.each([
    ["without the member", {}, { autostart: null }, false],
    ["when the query fails", { autostart: "on" }, {}, true],
  ])("the autostart box %s", async (_, __, options, checked) => {
    $("autostart").checked = true;
    fake = fakeHost({ get_settings: STORED }, { autostart: "on", ...options });
    if (fake.host.autostart) fake.host.autostart.isEnabled.mockRejectedValue("yok");
    page = setUp(document, { host: fake.host, win: window });
    await page.loaded;
    expect($("autostart").checked).toBe(checked);
  });

  it('keeps "…" when the version fails', async () => {
    await start({
      app_version: () => {
        throw "unknown command: app_version";
      },
    });
    expect($("ver").textContent).toBe("…");
    expect($("server_url").value).toBe(STORED.server_url);
  });

  it.each([
    ["a panel shows the icon", true, true],
    ["no panel shows it", false, false],
    ["the host does not know", null, true],
    ["the question fails", () => Promise.reject("yok"), true],
  ])("the close-to-tray note when %s", async (_, answer, hidden) => {
    await start({ tray_shown: answer });
    expect($("trayNote").hidden).toBe(hidden);
    expect(
      fake.called("log_event").some((a) => a.msg === "ayarlar: simgeyi gösteren panel yok"),
    ).toBe(!hidden);
    expect($("close_to_tray").getAttribute("aria-describedby")).toBe("trayNote");
  });

  it.each([
    ["the shell grabs the keys", { service: "grabs" }, [null, null, null], null],
    ["the host does not know", null, [null, null, null], null],
    [
      "the desktop binds them",
      {
        service: "desktop",
        keys: { toggle_shortcut: "Meta+E", quick_shortcut: "", screenshot_shortcut: "Print" },
      },
      ["Masaüstünde: Meta+E", "Masaüstü bu eyleme tuş atamadı", "Masaüstünde: Print"],
      DESKTOP_KEYS_NOTE,
    ],
    [
      "no service exists",
      {
        service: "none",
        commands: {
          toggle_shortcut: "orvan-desktop orvan://toggle",
          quick_shortcut: "orvan-desktop orvan://quick",
          screenshot_shortcut: "orvan-desktop orvan://screenshot",
        },
      },
      [null, null, null],
      NO_SHORTCUTS_NOTE +
        "Pencereyi getir/gizle: orvan-desktop orvan://toggle" +
        "Hızlı Sor: orvan-desktop orvan://quick" +
        "Ekran görüntüsü → sohbet: orvan-desktop orvan://screenshot",
    ],
  ])("the shortcut notes when %s", async (_, status, keys, note) => {
    await start({ shortcut_status: status });
    const fields = ["toggle_shortcut", "quick_shortcut", "screenshot_shortcut"];
    fields.forEach((id, i) => {
      const shown = $(id + "Keys");
      expect(shown.hidden).toBe(keys[i] === null);
      if (keys[i] !== null) expect(shown.textContent).toBe(keys[i]);
      expect($(id).getAttribute("aria-describedby")).toBe(id + "Keys shortcutNote");
    });
    expect($("shortcutNote").hidden).toBe(note === null);
    if (note !== null) expect($("shortcutNote").textContent).toBe(note);
    const lines = fake.called("log_event").map((a) => a.msg);
    if (status?.service === "desktop") {
      expect(lines).toContain("ayarlar: kısayollar masaüstünde: Meta+E, yok, Print");
    } else if (status?.service === "none") {
      expect(lines).toContain("ayarlar: genel kısayol yok");
    } else {
      expect(lines.filter((l) => l.includes("kısayol"))).toEqual([]);
    }
    // The commands are code, each one selectable as a whole.
    const codes = [...$("shortcutNote").querySelectorAll("code")].map((c) => c.textContent);
    expect(codes).toEqual(status?.service === "none" ? Object.values(status.commands) : []);
  });

  describe("GNOME's keybindings", () => {
    const commands = {
      toggle_shortcut: "orvan-desktop orvan://toggle",
      quick_shortcut: "orvan-desktop orvan://quick",
      screenshot_shortcut: "orvan-desktop orvan://screenshot",
    };
    const none = (gnome) => ({ service: "none", commands, ...(gnome ? { gnome } : {}) });
    const notAdded = {
      added: false,
      keys: { toggle_shortcut: "", quick_shortcut: "", screenshot_shortcut: "" },
    };
    const added = {
      added: true,
      keys: {
        toggle_shortcut: "<Control><Shift>e",
        quick_shortcut: "<Control><Shift>space",
        screenshot_shortcut: "",
      },
    };
    const keysShown = () =>
      ["toggle_shortcut", "quick_shortcut", "screenshot_shortcut"].map((id) =>
        $(id + "Keys").hidden ? null : $(id + "Keys").textContent,
      );

    it.each([
      ["the host offers none", none(null), false, false],
      ["not added yet", none(notAdded), true, false],
      ["added", none(added), true, true],
      ["another service, ours left from before", { service: "grabs", gnome: added }, false, true],
      [
        "the desktop's service, ours left",
        { service: "desktop", keys: {}, gnome: added },
        false,
        true,
      ],
      ["another service, none of ours", { service: "grabs", gnome: notAdded }, false, false],
    ])("the buttons when %s", async (_, status, addShown, removeShown) => {
      await start({ shortcut_status: status });
      expect($("gnomeAdd") !== null).toBe(addShown);
      expect($("gnomeRemove") !== null).toBe(removeShown);
      if (addShown) expect($("gnomeAdd").textContent).toBe(GNOME_ADD);
      if (removeShown) expect($("gnomeRemove").textContent).toBe(GNOME_REMOVE);
      // The link commands stay listed for binding by hand.
      const codes = [...$("shortcutNote").querySelectorAll("code")].map((c) => c.textContent);
      expect(codes).toEqual(status.service === "none" ? Object.values(commands) : []);
    });

    it("adds, shows the keys in force, then removes", async () => {
      await start({
        shortcut_status: none(notAdded),
        add_gnome_shortcuts: none(added),
        remove_gnome_shortcuts: none(notAdded),
      });
      expect(keysShown()).toEqual([null, null, null]);
      $("gnomeAdd").click();
      await vi.waitFor(() => expect($("gnomeRemove")).not.toBeNull());
      expect(fake.called("add_gnome_shortcuts")).toHaveLength(1);
      expect(document.activeElement?.id).toBe("gnomeAdd");
      expect(keysShown()).toEqual([
        "GNOME'da: <Control><Shift>e",
        "GNOME'da: <Control><Shift>space",
        "GNOME'da tuş yok",
      ]);
      $("gnomeRemove").click();
      await vi.waitFor(() => expect($("gnomeRemove")).toBeNull());
      expect(fake.called("remove_gnome_shortcuts")).toHaveLength(1);
      expect(document.activeElement?.id).toBe("gnomeAdd");
      expect(keysShown()).toEqual([null, null, null]);
    });

    it("shows the host's refusal and lets the user try again", async () => {
      await start({
        shortcut_status: none(notAdded),
        add_gnome_shortcuts: () => Promise.reject(new Error("GNOME kısayolu yazılamadı: x")),
      });
      $("gnomeAdd").click();
      await vi.waitFor(() =>
        expect($("shortcutNote").querySelector(".gnomeMessage").textContent).toBe(
          "GNOME kısayolu yazılamadı: x",
        ),
      );
      expect($("gnomeAdd").disabled).toBe(false);
      expect(keysShown()).toEqual([null, null, null]);
    });
  });

  it("asks the desktop's keys again until it has answered, and after a save", async () => {
    vi.useFakeTimers();
    try {
      let status = { service: "pending" };
      await start({ shortcut_status: () => status });
      expect($("shortcutNote").hidden).toBe(true);
      status = { service: "desktop", keys: { toggle_shortcut: "Meta+E" } };
      await vi.advanceTimersByTimeAsync(STATUS_RETRY_MS);
      expect($("toggle_shortcutKeys").textContent).toBe("Masaüstünde: Meta+E");
      const asked = fake.called("shortcut_status").length;
      await vi.advanceTimersByTimeAsync(STATUS_RETRY_MS * 5);
      expect(fake.called("shortcut_status").length).toBe(asked);

      status = { service: "desktop", keys: { toggle_shortcut: "Alt+F1" } };
      $("save").click();
      await vi.advanceTimersByTimeAsync(0);
      expect($("toggle_shortcutKeys").textContent).toBe("Masaüstünde: Alt+F1");
    } finally {
      vi.useRealTimers();
    }
  });

  it("asks about the panel again when the window comes back", async () => {
    let shown = true;
    await start({ tray_shown: () => shown });
    expect($("trayNote").hidden).toBe(true);
    shown = false;
    window.dispatchEvent(new Event("focus"));
    await flush();
    expect($("trayNote").hidden).toBe(false);
    expect($("trayNote").textContent.replace(/\s+/g, " ").trim()).toBe(
      "Bu masaüstünde simgeyi gösteren bir panel yok: pencere kapatılınca gizlenmez, simge durumuna küçültülür.",
    );
  });

  it("stops at a settings read failure and says so", async () => {
    await start({ get_settings: () => Promise.reject("ayar dizini bulunamadı") });
    expect($("saved").textContent).toBe("Ayarlar okunamadı: ayar dizini bulunamadı");
    expect(fake.called("app_version")).toEqual([]);
    expect(fake.host.autostart.isEnabled).not.toHaveBeenCalled();
    expect($("ver").textContent).toBe("…");
  });

  describe("saving", () => {
    it("sends the whole record in field order, puts the host's address back and switches start at login", async () => {
      await start({
        set_settings: ({ settings }) => ({ ...settings, server_url: "https://ornek.dev/" }),
      });
      $("server_url").value = "  ornek.dev  ";
      $("notifications").checked = true;
      $("screenshot_shortcut").value = "";
      $("autostart").checked = true;
      await save();
      const [args] = fake.called("set_settings");
      expect(Object.keys(args.settings)).toEqual([
        "server_url",
        "fallback_local",
        "notifications",
        "badge",
        "toggle_shortcut",
        "quick_shortcut",
        "screenshot_shortcut",
        "auto_update",
        "close_to_tray",
      ]);
      expect(args.settings).toEqual({ ...STORED, server_url: "ornek.dev", notifications: true });
      expect($("server_url").value).toBe("https://ornek.dev/");
      expect(fake.host.autostart.enable).toHaveBeenCalledTimes(1);
      expect(fake.host.autostart.disable).not.toHaveBeenCalled();
      expect($("saved").textContent).toBe(SAVED);

      $("autostart").checked = false;
      await save();
      expect(fake.host.autostart.disable).toHaveBeenCalledTimes(1);
    });

    it.each(["", "   "])("an empty address %j is saved as the default address", async (text) => {
      await start({ set_settings: ({ settings }) => settings });
      $("server_url").value = text;
      await save();
      expect(fake.called("set_settings")[0].settings.server_url).toBe(DEFAULT_SERVER_URL);
      expect($("server_url").value).toBe(DEFAULT_SERVER_URL);
    });

    it('shows "Kaydedildi ✓" for 2500 ms; a second save starts the time again', async () => {
      await start({ set_settings: ({ settings }) => settings });
      await save();
      vi.advanceTimersByTime(SAVED_SHOWN_MS - 1);
      expect($("saved").textContent).toBe("Kaydedildi ✓");
      await save();
      vi.advanceTimersByTime(SAVED_SHOWN_MS - 1);
      expect($("saved").textContent).toBe("Kaydedildi ✓");
      vi.advanceTimersByTime(1);
      expect($("saved").textContent).toBe("");
    });

    it("a refused save shows the host's text and leaves start at login alone", async () => {
      // The host says in Turkish what went wrong, the system's reason after it.
      const refusal = "ayar dosyası yazılamadı (No space left on device)";
      await start({ set_settings: () => Promise.reject(refusal) });
      $("autostart").checked = true;
      await save();
      expect($("saved").textContent).toBe("Kaydedilemedi: " + refusal);
      expect(fake.host.autostart.enable).not.toHaveBeenCalled();
      vi.advanceTimersByTime(SAVED_SHOWN_MS * 2);
      expect($("saved").textContent).toBe("Kaydedilemedi: " + refusal);
    });

    it("a start-at-login failure does not fail the save", async () => {
      await start({ set_settings: ({ settings }) => settings });
      fake.host.autostart.enable.mockRejectedValue("Read-only file system");
      $("autostart").checked = true;
      await save();
      expect($("saved").textContent).toBe(SAVED);
    });

    it.each([
      ["Ctrl+S", { ctrlKey: true }],
      ["Cmd+S", { metaKey: true }],
    ])("%s anywhere saves and cancels the browser's default", async (_, modifiers) => {
      await start({ set_settings: ({ settings }) => settings });
      const event = press(document.body, "s", modifiers);
      await flush();
      expect(event.defaultPrevented).toBe(true);
      expect(fake.called("set_settings")).toHaveLength(1);
      expect($("saved").textContent).toBe(SAVED);
    });

    it("Ctrl+S in a key field records the combination, then saves it", async () => {
      await start({ set_settings: ({ settings }) => settings });
      press($("quick_shortcut"), "s", { ctrlKey: true });
      await flush();
      expect($("quick_shortcut").value).toBe("CmdOrCtrl+S");
      expect(fake.called("set_settings")[0].settings.quick_shortcut).toBe("CmdOrCtrl+S");
    });

    it("Ctrl+Shift+S in a key field is only recorded", async () => {
      await start({ set_settings: ({ settings }) => settings });
      press($("toggle_shortcut"), "S", { ctrlKey: true, shiftKey: true });
      await flush();
      expect($("toggle_shortcut").value).toBe("CmdOrCtrl+Shift+S");
      expect(fake.called("set_settings")).toEqual([]);
    });
  });

  it("key fields take presses, cancelling every default", async () => {
    await start();
    const field = $("toggle_shortcut");
    expect(press(field, "E", { altKey: true, ctrlKey: true }).defaultPrevented).toBe(true);
    expect(field.value).toBe("CmdOrCtrl+Alt+E");
    expect(press(field, "x").defaultPrevented).toBe(true);
    expect(field.value).toBe("CmdOrCtrl+Alt+E");
    press(field, "Backspace");
    expect(field.value).toBe("");
    // Presses elsewhere are not recorded.
    press($("server_url"), "E", { ctrlKey: true, shiftKey: true });
    expect(field.value).toBe("");
  });

  it("a preset puts its address into the field without saving", async () => {
    await start();
    const buttons = [...document.querySelectorAll(".preset > button")];
    const addresses = buttons.map((button) => {
      button.click();
      return $("server_url").value;
    });
    expect(addresses).toEqual([PRESETS.desktop, PRESETS.api, "http://127.0.0.1:48160/"]);
    expect(addresses[0]).toBe(DEFAULT_SERVER_URL);
    expect(fake.called("set_settings")).toEqual([]);
  });

  it("Escape hides the window, even from a key field, and saves nothing", async () => {
    await start();
    $("toggle_shortcut").focus();
    const event = press($("toggle_shortcut"), "Escape");
    expect(event.defaultPrevented).toBe(true);
    expect(fake.host.window.hide).toHaveBeenCalledTimes(1);
    expect($("toggle_shortcut").value).toBe(STORED.toggle_shortcut);
    press(document.body, "Escape");
    expect(fake.host.window.hide).toHaveBeenCalledTimes(2);
    expect(fake.called("set_settings")).toEqual([]);
  });

  describe("the permissions reset", () => {
    it("calls reset_permissions and confirms it, or shows why it failed", async () => {
      await start({ reset_permissions: null });
      expect($("resetPerms").textContent).toBe("İzinleri sıfırla");
      $("resetPerms").click();
      await flush();
      expect(fake.called("reset_permissions")).toHaveLength(1);
      expect($("permsMsg").textContent).toBe("İzinler sıfırlandı.");

      await start({ reset_permissions: () => Promise.reject("izin dosyası silinemedi") });
      $("resetPerms").click();
      await flush();
      expect($("permsMsg").textContent).toBe("Sıfırlanamadı: izin dosyası silinemedi");
    });
  });

  describe("signing out and deleting the site data", () => {
    const visible = (id) => !$(id).closest("[hidden]");

    it("asks first, with the keyboard on Vazgeç, and deletes nothing until Evet, sil", async () => {
      await start({ clear_site_data: null });
      expect($("clearData").textContent.trim()).toBe("Oturumu kapat ve site verilerini sil");
      expect(visible("clearYes")).toBe(false);
      $("clearData").click();
      expect([visible("clearYes"), visible("clearNo")]).toEqual([true, true]);
      expect($("clearQuestion").textContent).toMatch(/çerezler, site depolaması ve önbellek/);
      expect(document.activeElement).toBe($("clearNo"));
      await flush();
      expect(fake.called("clear_site_data")).toEqual([]);

      $("clearYes").click();
      await flush();
      expect(fake.called("clear_site_data")).toEqual([{}]);
      expect($("clearMsg").textContent).toBe(CLEARED);
      expect(visible("clearYes")).toBe(false);
      expect($("clearData").disabled).toBe(false);
    });

    it("Vazgeç takes the question back and deletes nothing", async () => {
      await start({ clear_site_data: null });
      $("clearData").click();
      $("clearNo").click();
      await flush();
      expect(visible("clearYes")).toBe(false);
      expect(document.activeElement).toBe($("clearData"));
      expect(fake.called("clear_site_data")).toEqual([]);
      expect($("clearMsg").textContent).toBe("");
    });

    it("says so while it deletes, and the button waits for the answer", async () => {
      let answer;
      await start({ clear_site_data: () => new Promise((resolve) => (answer = resolve)) });
      $("clearData").click();
      $("clearYes").click();
      await flush();
      expect([$("clearMsg").textContent, $("clearData").disabled]).toEqual(["Siliniyor…", true]);
      answer(null);
      await flush();
      expect([$("clearMsg").textContent, $("clearData").disabled]).toEqual([CLEARED, false]);
    });

    it("shows why the host could not delete it", async () => {
      await start({ clear_site_data: () => Promise.reject("ağ süreci yanıt vermedi") });
      $("clearData").click();
      $("clearYes").click();
      await flush();
      expect($("clearMsg").textContent).toBe("Silinemedi: ağ süreci yanıt vermedi");
      expect($("clearData").disabled).toBe(false);
    });

    it("Escape hides the window and leaves no question open for the next showing", async () => {
      await start({ clear_site_data: null });
      $("clearData").click();
      press($("clearNo"), "Escape");
      expect(fake.host.window.hide).toHaveBeenCalledTimes(1);
      expect(visible("clearYes")).toBe(false);
      await flush();
      expect(fake.called("clear_site_data")).toEqual([]);
    });
  });

  describe("the update check", () => {
    const check = async () => {
      $("checkUpd").click();
      await flush();
    };

    it('says "Denetleniyor…" while it runs, then "Güncel."', async () => {
      let answer;
      await start({ check_update: () => new Promise((resolve) => (answer = resolve)) });
      $("checkUpd").click();
      expect($("updMsg").textContent).toBe("Denetleniyor…");
      answer(null);
      await flush();
      expect($("updMsg").textContent).toBe("Güncel.");
    });

    it("offers a newer version; installing disables the button for good", async () => {
      await start({ check_update: { version: "2.0.0", notes: "yeni" }, install_update: null });
      await check();
      const button = $("updMsg").querySelector("button");
      expect($("updMsg").firstChild.textContent).toBe("Yeni sürüm 2.0.0 hazır. ");
      expect([button.className, button.textContent, button.disabled]).toEqual([
        "mini",
        "Kur ve yeniden başlat",
        false,
      ]);
      button.click();
      await flush();
      expect(fake.called("install_update")).toHaveLength(1);
      expect([button.textContent, button.disabled]).toEqual(["Kuruluyor…", true]);
      expect($("updMsg").contains(button)).toBe(true);
    });

    it("shows a failed installation", async () => {
      await start({
        check_update: { version: "2.0.0", notes: "" },
        install_update: () => Promise.reject("imza doğrulanamadı"),
      });
      await check();
      $("updMsg").querySelector("button").click();
      await flush();
      expect($("updMsg").textContent).toBe("Kurulamadı: imza doğrulanamadı");
    });

    it("shows a failed check, such as a host without the command", async () => {
      await start({ check_update: () => Promise.reject("unknown command: check_update") });
      await check();
      expect($("updMsg").textContent).toBe("Denetlenemedi: unknown command: check_update");
    });
  });

  describe("its style rules", () => {
    beforeEach(() => {
      document.head.innerHTML = "";
      const style = document.createElement("style");
      style.textContent = css;
      document.head.appendChild(style);
      document.body.className = "pane";
    });
    afterEach(() => {
      document.head.innerHTML = "";
      document.body.className = "";
    });

    it.each([
      ["body", { "user-select": "text", "overflow-y": "auto" }],
      [".settings", { display: "flex", "flex-direction": "column", gap: "14px" }],
      [".logo.sm", { width: "40px", height: "40px", "font-size": "22px", "border-radius": "12px" }],
      [".section", { display: "flex", "border-radius": "12px", gap: "8px" }],
      [".section h2", { "font-size": "13px", "text-transform": "uppercase" }],
      ["label.row", { display: "grid", "grid-template-columns": "1fr 240px", "font-size": "14px" }],
      ["label.row.chk", { "grid-template-columns": "auto 1fr" }],
      ["#toggle_shortcut", { "text-align": "center", cursor: "pointer", width: "100%" }],
      [".preset", { display: "flex", "flex-wrap": "wrap", gap: "8px" }],
      [".sfoot", { display: "flex", "justify-content": "flex-end", "margin-top": "auto" }],
    ])("styles %s", (selector, expected) => {
      const style = getComputedStyle(document.querySelector(selector));
      for (const [prop, value] of Object.entries(expected))
        expect([prop, style.getPropertyValue(prop)]).toEqual([prop, value]);
    });
  });
});
