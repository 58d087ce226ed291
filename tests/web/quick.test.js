import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ANSWER_LIMIT_MS,
  BUILDING,
  FIT_DELAY_MS,
  NO_ANSWER,
  THINKING,
  keyCap,
  renderMarkup,
  setUp,
} from "../../web/src/quick.js";
import { loadBody, readRepoFile, recordingCore } from "./page-fixture.js";

const quickHtml = readRepoFile("web", "quick.html");
const $ = (id) => document.getElementById(id);
const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

// A host object that records every call; `answers` decides what a command answers (a value,
// or a function of its arguments that may return a promise or throw).
function fakeHost(answers = {}) {
  const { core, calls, called } = recordingCore(answers);
  const listeners = new Map();
  const host = {
    core,
    event: {
      listen: (name, handler) => {
        listeners.set(name, handler);
        return Promise.resolve(() => listeners.delete(name));
      },
    },
    window: {
      setSize: vi.fn(async () => null),
      hide: vi.fn(async () => null),
      startDragging: vi.fn(async () => null),
    },
    clipboardManager: { writeText: vi.fn(async () => null) },
  };
  const emit = (name, payload) => listeners.get(name)?.({ event: name, id: 1, payload });
  return { host, calls, emit, called };
}

function key(name, modifiers = {}) {
  const event = new KeyboardEvent("keydown", {
    key: name,
    bubbles: true,
    cancelable: true,
    ...modifiers,
  });
  $("q").dispatchEvent(event);
  return event;
}

function type(text) {
  $("q").value = text;
  $("q").dispatchEvent(new Event("input"));
}

describe("the key cap", () => {
  it.each([
    ["CmdOrCtrl+Shift+Space", "Win32", "Ctrl⇧Space"],
    ["CmdOrCtrl+Shift+Space", "Linux x86_64", "Ctrl⇧Space"],
    ["CmdOrCtrl+Shift+Space", "MacIntel", "⌘⇧Space"],
    ["CmdOrCtrl+Shift+Space", "macintel", "⌘⇧Space"],
    ["Alt+Shift+K", "Linux x86_64", "Alt⇧K"],
    // Only the first of each is rewritten; every "+" goes.
    ["CmdOrCtrl+CmdOrCtrl+Shift+Shift", "Linux", "CtrlCmdOrCtrl⇧Shift"],
    ["", "Linux", ""],
  ])("%j on %j reads %j", (shortcut, platform, shown) => {
    expect(keyCap(shortcut, platform)).toBe(shown);
  });
});

describe("the light markup", () => {
  it.each([
    ["a <b>tag</b> & more", "a &lt;b&gt;tag&lt;/b&gt; &amp; more"],
    ["**kalın** yazı", "<b>kalın</b> yazı"],
    ["**a*b**", "**a*b**"],
    ["`kod` ve `x`", "<code>kod</code> ve <code>x</code>"],
    ["`bir\niki`", "`bir<br>iki`"],
    ["```js\nconst a = 1;\nconst b = 2;\n```", "<pre>const a = 1;<br>const b = 2;<br></pre>"],
    ["```\n<p>\n```", "<pre>&lt;p&gt;<br></pre>"],
    ["- bir\n- iki", "<li>bir</li><li>iki</li>"],
    ["Liste:\n\n  - bir\n• iki\nson", "Liste:<li>bir</li><li>iki</li><br>son"],
    ["-yok\n-- de", "-yok<br>-- de"],
    ["satır\nsatır", "satır<br>satır"],
  ])("%j becomes %j", (text, html) => {
    expect(renderMarkup(text)).toBe(html);
  });
});

describe("the palette page", () => {
  let fake;
  let page;

  const start = (answers = {}, env = {}) => {
    fake = fakeHost({ get_settings: { quick_shortcut: "CmdOrCtrl+Shift+Space" }, ...answers });
    page = setUp(document, { host: fake.host, win: window, platform: "Linux x86_64", ...env });
    return page;
  };

  beforeEach(() => {
    vi.useFakeTimers();
    loadBody(document, quickHtml);
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__quickFocus;
  });

  describe("on load", () => {
    it("carries its elements and Turkish texts", () => {
      expect($("q").tagName).toBe("TEXTAREA");
      expect($("q").getAttribute("rows")).toBe("1");
      expect($("q").placeholder).toBe(
        "Orvan'ye sor… (Enter: sor · ⇧Enter: sohbette gönder · Esc: kapat)",
      );
      // A drawn camera, named for what it does; no text that a font would have to draw.
      expect($("shot").textContent.trim()).toBe("");
      expect($("shot").querySelector("svg").getAttribute("aria-hidden")).toBe("true");
      expect($("shot").title).toBe("Ekran görüntüsünü sohbete ekle");
      expect($("shot").getAttribute("aria-label")).toBe("Ekran görüntüsünü sohbete ekle");
      expect($("out").hidden).toBe(true);
      expect($("openStudio").hidden).toBe(true);
      expect(
        ["openChat", "openStudio", "copy"].map((id) => [$(id).className, $(id).textContent]),
      ).toEqual([
        ["mini", "Sohbette devam et"],
        ["mini", "Studio'da izle"],
        ["mini ghost", "Kopyala"],
      ]);
      expect($("hint").textContent.replace(/\s+/g, " ").trim()).toBe(
        "Her yerden: ⌘⇧Space · filo QA'lı yazılım üretir, sadece cevap vermez.",
      );
      expect(new DOMParser().parseFromString(quickHtml, "text/html").body.className).toBe(
        "quickbody",
      );
    });

    it("shows the shortcut from the settings, logs hazır and focuses the box", async () => {
      start();
      expect(document.activeElement).toBe($("q"));
      await flush();
      expect($("hint").querySelector("kbd").textContent).toBe("Ctrl⇧Space");
      expect(fake.called("log_event")).toContainEqual({ msg: "palet: hazır" });
      expect(fake.called("quick_pending")).toHaveLength(1);
      expect(fake.called("quick_ask")).toEqual([]);
    });

    it("keeps the key cap when the settings do not come", async () => {
      start({
        get_settings: () => {
          throw "ayar yok";
        },
      });
      await flush();
      expect($("hint").querySelector("kbd").textContent).toBe("⌘⇧Space");
    });

    it("puts a waiting question into the focused box for the user to ask", async () => {
      start({ quick_pending: "bekleyen soru" });
      $("q").blur();
      await flush();
      expect($("q").value).toBe("bekleyen soru");
      expect(document.activeElement).toBe($("q"));
      expect(fake.called("quick_ask")).toEqual([]);
      expect($("out").hidden).toBe(true);
      key("Enter");
      expect(fake.called("quick_ask")).toEqual([{ text: "bekleyen soru", id: 1 }]);
      expect($("ans").textContent).toBe(THINKING);
    });

    it("logs a failed look for a waiting question", async () => {
      start({
        quick_pending: () => {
          throw "olmadı";
        },
      });
      await flush();
      expect(fake.called("log_event")).toContainEqual({ msg: "palet: quick_pending hata olmadı" });
    });

    it("publishes __quickFocus, which focuses the box and selects its text", () => {
      start();
      type("önceki soru");
      $("q").blur();
      window.__quickFocus();
      expect(document.activeElement).toBe($("q"));
      expect([$("q").selectionStart, $("q").selectionEnd]).toEqual([0, "önceki soru".length]);
    });
  });

  describe("asking", () => {
    it("ignores Enter on an empty or blank box", async () => {
      start();
      await flush();
      for (const text of ["", "   ", "\n\t"]) {
        type(text);
        expect(key("Enter").defaultPrevented).toBe(true);
      }
      expect(fake.called("quick_ask")).toEqual([]);
      expect($("out").hidden).toBe(true);
    });

    it("sends one question for two quick Enters, untrimmed, numbered from 1", async () => {
      start();
      type("  soru \n");
      key("Enter");
      key("Enter");
      await flush();
      expect(fake.called("quick_ask")).toEqual([{ text: "  soru \n", id: 1 }]);
      expect($("out").hidden).toBe(false);
      const think = $("ans").firstElementChild;
      expect([think.className, think.textContent]).toEqual(["think", THINKING]);
      expect($("q").value).toBe("  soru \n");
    });

    it("renders the answer with the current id, drops older ones and numbers the next", async () => {
      start();
      type("bir");
      key("Enter");
      fake.emit("quick-reply", { id: 1, reply: "ilk", phase: "chat", session: "s1" });
      type("iki");
      key("Enter");
      fake.emit("quick-reply", { id: 1, reply: "geç kalan", phase: "chat" });
      expect($("ans").textContent).toBe(THINKING);
      key("Enter"); // still busy: the old answer did not end it
      expect(fake.called("quick_ask").map((a) => a.id)).toEqual([1, 2]);
      fake.emit("quick-reply", { id: 2, reply: "**iki** <i>", phase: "chat" });
      expect($("ans").innerHTML).toBe("<b>iki</b> &lt;i&gt;");
      key("Enter");
      expect(fake.called("quick_ask").map((a) => a.id)).toEqual([1, 2, 3]);
    });

    it.each([
      [{ reply: "", phase: "chat" }, "…", true, ""],
      [{ reply: "x", phase: "building" }, "x", false, BUILDING],
      [{ reply: "x", phase: "chat" }, "x", true, ""],
      [{ reply: "x", phase: "review" }, "x", false, "Durum: review"],
      [{ reply: "x" }, "x", true, ""],
    ])("answer %j shows %j (Studio hidden: %s, status %j)", (payload, text, hidden, status) => {
      start();
      type("soru");
      key("Enter");
      fake.emit("quick-reply", { id: 1, ...payload });
      expect($("ans").textContent).toBe(text);
      expect($("openStudio").hidden).toBe(hidden);
      expect($("qstate").textContent).toBe(status);
    });

    it("shows an error answer escaped and in red, and a new question resets the status", () => {
      start();
      type("soru");
      key("Enter");
      fake.emit("quick-reply", { id: 1, reply: "x", phase: "building" });
      key("Enter");
      expect($("openStudio").hidden).toBe(true);
      expect($("qstate").textContent).toBe("");
      fake.emit("quick-reply", { id: 2, error: "Giriş <gerekli>", login: true });
      const line = $("ans").firstElementChild;
      expect([line.className, line.textContent]).toEqual(["err", "Giriş <gerekli>"]);
      expect($("ans").innerHTML).toContain("Giriş &lt;gerekli&gt;");
    });

    it("shows a failed send, logs it and is free for the next question", async () => {
      start({
        quick_ask: () => {
          throw "ana pencere yok";
        },
      });
      type("soru");
      key("Enter");
      await flush();
      expect($("ans").textContent).toBe("Gönderilemedi: ana pencere yok");
      expect(fake.called("log_event")).toContainEqual({
        msg: "palet: quick_ask hata ana pencere yok",
      });
      key("Enter");
      expect(fake.called("quick_ask")).toHaveLength(2);
    });

    it("gives up waiting after the limit, and a late answer still shows", async () => {
      start();
      type("soru");
      key("Enter");
      vi.advanceTimersByTime(ANSWER_LIMIT_MS - 1);
      expect($("ans").textContent).toBe(THINKING);
      vi.advanceTimersByTime(1);
      const line = $("ans").firstElementChild;
      expect([line.className, line.textContent]).toEqual(["err", NO_ANSWER]);
      expect(fake.called("log_event")).toContainEqual({ msg: "palet: cevap gelmedi #1" });
      fake.emit("quick-reply", { id: 1, reply: "sonunda" });
      expect($("ans").textContent).toBe("sonunda");
      key("Enter");
      expect(fake.called("quick_ask").map((a) => a.id)).toEqual([1, 2]);
    });

    it("does not let an answered question's limit end a later one", () => {
      start();
      type("soru");
      key("Enter");
      fake.emit("quick-reply", { id: 1, reply: "tamam" });
      vi.advanceTimersByTime(ANSWER_LIMIT_MS);
      expect($("ans").textContent).toBe("tamam");
    });
  });

  describe("keys", () => {
    it.each([[{ shiftKey: true }], [{ ctrlKey: true }], [{ metaKey: true }]])(
      "Enter with %j sends the box to the chat",
      (modifiers) => {
        start();
        type(" metin ");
        expect(key("Enter", modifiers).defaultPrevented).toBe(true);
        expect(fake.called("quick_submit")).toEqual([{ text: " metin ", send: true }]);
        expect(fake.called("quick_ask")).toEqual([]);
      },
    );

    it("Escape closes; Alt+Enter, an Enter while composing and other keys keep their default", () => {
      start();
      type("soru");
      expect(key("Escape").defaultPrevented).toBe(true);
      expect(fake.called("close_quick")).toHaveLength(1);
      for (const [name, modifiers] of [
        ["Enter", { altKey: true }],
        ["Enter", { isComposing: true }],
        ["a", {}],
        ["Tab", {}],
      ]) {
        expect(key(name, modifiers).defaultPrevented).toBe(false);
      }
      expect(fake.called("quick_ask")).toEqual([]);
      expect(fake.called("quick_submit")).toEqual([]);
    });

    it("Shift+Enter on a blank box sends nothing", () => {
      start();
      type("  ");
      key("Enter", { shiftKey: true });
      expect(fake.called("quick_submit")).toEqual([]);
    });
  });

  describe("buttons", () => {
    it("shot hides the palette, then asks for the screenshot; a refusal is logged and the page goes on", async () => {
      start({
        screenshot_to_chat: () => {
          throw "unknown command: screenshot_to_chat";
        },
      });
      const order = () => fake.calls.map(([c]) => c).filter((c) => c !== "log_event");
      $("shot").click();
      expect(order().slice(-2)).toEqual(["close_quick", "screenshot_to_chat"]);
      await flush();
      expect(fake.called("log_event")).toContainEqual({
        msg: "palet: reddedildi unknown command: screenshot_to_chat",
      });
      type("soru");
      key("Enter");
      expect(fake.called("quick_ask")).toHaveLength(1);
    });

    it("Sohbette devam et sends the box before any session, then opens the latest session", () => {
      start();
      type("soru");
      $("openChat").click();
      expect(fake.called("quick_submit")).toEqual([{ text: "soru", send: true }]);
      key("Enter");
      fake.emit("quick-reply", { id: 1, reply: "x", session: "abc123" });
      key("Enter");
      fake.emit("quick-reply", { id: 2, reply: "y" }); // no session: the last one stays
      type("başka");
      $("openChat").click();
      expect(fake.called("open_quick_session")).toEqual([{ session: "abc123" }]);
      expect(fake.called("quick_submit")).toHaveLength(1);
    });

    it("Studio'da izle hides the palette and opens Studio", () => {
      start();
      $("openStudio").click();
      expect(fake.calls.map(([c]) => c).slice(-2)).toEqual(["close_quick", "navigate_main"]);
      expect(fake.called("navigate_main")).toEqual([{ path: "/studio" }]);
    });

    it.each([
      ["the host's clipboard", true, true, "Kopyalandı ✓", 0],
      ["the browser's clipboard", false, true, "Kopyalandı ✓", 1],
      ["neither", false, false, "Kopyalanamadı", 1],
    ])(
      "Kopyala copies the answer with %s",
      async (_, hostWorks, browserWorks, status, browserCalls) => {
        const browser = {
          writeText: vi.fn(async () => {
            if (!browserWorks) throw new Error("izin yok");
          }),
        };
        start({}, { clipboard: browser });
        if (!hostWorks) fake.host.clipboardManager.writeText.mockRejectedValue("pano yok");
        type("soru");
        key("Enter");
        fake.emit("quick-reply", { id: 1, reply: "**cevap** metni" });
        $("copy").click();
        await flush();
        expect(fake.host.clipboardManager.writeText).toHaveBeenCalledWith("cevap metni");
        expect(browser.writeText).toHaveBeenCalledTimes(browserCalls);
        expect($("qstate").textContent).toBe(status);
      },
    );
  });

  describe("moving the window", () => {
    const press = (el, button = 0) =>
      el.dispatchEvent(new MouseEvent("mousedown", { button, bubbles: true, cancelable: true }));

    it("starts from a press of the first button on the bar or the logo, not on its controls", () => {
      start();
      const drags = () => fake.host.window.startDragging.mock.calls.length;
      press(document.querySelector(".qbar"));
      press(document.querySelector(".logo"));
      expect(drags()).toBe(2);
      press($("q"));
      press($("shot"));
      press(document.querySelector(".logo"), 2);
      expect(drags()).toBe(2);
    });
  });

  describe("quick-prefill", () => {
    it("fills the box without asking, or asks at once", () => {
      start();
      $("q").blur();
      fake.emit("quick-prefill", { text: "sadece doldur", ask: false });
      expect($("q").value).toBe("sadece doldur");
      expect(document.activeElement).toBe($("q"));
      expect(fake.called("quick_ask")).toEqual([]);
      fake.emit("quick-prefill", { text: "hemen sor", ask: true });
      expect(fake.called("quick_ask")).toEqual([{ text: "hemen sor", id: 1 }]);
      // Busy: the next one fills but does not ask.
      fake.emit("quick-prefill", { text: "sonraki", ask: true });
      expect($("q").value).toBe("sonraki");
      expect(fake.called("quick_ask")).toHaveLength(1);
    });
  });

  describe("fitting the window", () => {
    const cardHeight = (height) =>
      vi.spyOn($("quick"), "getBoundingClientRect").mockReturnValue({ height });

    it.each([
      [0, 96],
      [72, 96],
      [200.2, 225],
      [616, 640],
      [5000, 640],
    ])("a card %d high gives a window 720 × %d, 30 ms after the request", (height, expected) => {
      start();
      cardHeight(height);
      vi.advanceTimersByTime(FIT_DELAY_MS - 1);
      expect(fake.host.window.setSize).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(fake.host.window.setSize).toHaveBeenLastCalledWith(720, expected);
    });

    it("refits on typing, asking and answering, and caps the box at 160px", () => {
      start();
      vi.advanceTimersByTime(FIT_DELAY_MS);
      const fits = () => fake.host.window.setSize.mock.calls.length;
      const before = fits();
      Object.defineProperty($("q"), "scrollHeight", { value: 500, configurable: true });
      type("uzun\nmetin");
      expect($("q").style.height).toBe("160px");
      vi.advanceTimersByTime(FIT_DELAY_MS);
      key("Enter");
      vi.advanceTimersByTime(FIT_DELAY_MS);
      fake.emit("quick-reply", { id: 1, reply: "x" });
      vi.advanceTimersByTime(FIT_DELAY_MS);
      expect(fits() - before).toBe(3);
    });

    it("ignores a window that cannot be resized", () => {
      start();
      fake.host.window.setSize.mockRejectedValue("olmaz");
      expect(() => vi.advanceTimersByTime(FIT_DELAY_MS)).not.toThrow();
    });
  });
});
