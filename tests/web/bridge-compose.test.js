// @vitest-environment node
// Filling the chat box (main page and Studio), parking a prefill for "/",
// and the on-page toast.
import { expect, it } from "vitest";
import { bridgeHarness, describeBrowser } from "./bridge-fixture.js";

// What the demo pages really sent, in order.
async function sent(h) {
  return (await h.requests("/api/demo-sent")).map((r) => r.body);
}

// Records the events that fill and submit produce on the page.
function watchEvents(page) {
  return page.evaluate(() => {
    window.__events = [];
    document.addEventListener("input", (e) => window.__events.push(["input", e.target.id]));
    document.addEventListener("keydown", (e) =>
      window.__events.push(["keydown", e.target.id, e.key]),
    );
    const form = document.getElementById("form");
    form?.addEventListener(
      "submit",
      (e) =>
        window.__events.push([
          "submit",
          e.bubbles,
          e.cancelable,
          e.submitter === undefined ? "yok" : "var",
        ]),
      true,
    );
  });
}

describeBrowser("page bridge chat box", () => {
  const h = bridgeHarness();

  it.each([
    ["", "merhaba", false, "merhaba", []],
    ["kelime", "metin", false, "kelime metin", []],
    ["kelime ", "metin", false, "kelime metin", []],
    ["kelime", "metin", true, "", ["metin"]],
    ["", "gönder", 1, "", ["gönder"]],
    ["kelime", "metin", 0, "kelime metin", []],
  ])("main page: box %j + prefill(%j, %j) gives %j", async (before, text, send, after, posted) => {
    const p = await h.open("/");
    await p.page.fill("#input", before);
    await watchEvents(p.page);
    expect(await p.api("prefill", text, send)).toBe(true);
    expect(await p.value("input")).toBe(after);
    const events = await p.page.evaluate(() => window.__events);
    expect(events[0]).toEqual(["input", "input"]);
    expect(events.filter((e) => e[0] === "submit")).toHaveLength(posted.length);
    expect(await p.page.evaluate(() => document.activeElement.id)).toBe("input");
    await expect.poll(() => sent(h)).toEqual(posted);
    expect(await p.page.evaluate(() => sessionStorage.length)).toBe(0);
  });

  it("sends through a plain submit event where requestSubmit is missing", async () => {
    const p = await h.open("/");
    await p.page.evaluate(() => delete HTMLFormElement.prototype.requestSubmit);
    await watchEvents(p.page);
    expect(await p.api("prefill", "eski tarayıcı", true)).toBe(true);
    // Not bubbling, cancelable, and not a real submission: no submitter.
    expect((await p.page.evaluate(() => window.__events)).filter((e) => e[0] === "submit")).toEqual(
      [["submit", false, true, "yok"]],
    );
    await expect.poll(() => sent(h)).toEqual(["eski tarayıcı"]);
  });

  // setup runs in the Studio page before the prefill; target is the box
  // that must receive the text; via tells how the send happened. A page's
  // function declarations cannot be deleted, so "without send()" overwrites it.
  it.each([
    ["ci while ci2 is hidden", () => {}, "ci", "send()"],
    [
      "ci2 once it is visible",
      () => (document.getElementById("ci2").hidden = false),
      "ci2",
      "send()",
    ],
    [
      "ci2 when neither is visible",
      () => (document.getElementById("ci").hidden = true),
      "ci2",
      "send()",
    ],
    [
      "ci when ci2 is gone and ci hidden",
      () => {
        document.getElementById("ci2").remove();
        document.getElementById("ci").hidden = true;
      },
      "ci",
      "send()",
    ],
    ["the send button without send()", () => (window.send = undefined), "ci", "click"],
    [
      "an Enter key without send() and button",
      () => {
        window.send = "yok";
        document.getElementById("send").remove();
      },
      "ci",
      "Enter",
    ],
  ])("Studio: fills %s", async (_, setup, target, via) => {
    const p = await h.open("/studio");
    await p.page.evaluate(setup);
    await p.page.evaluate(() => {
      window.__via = [];
      const real = window.send;
      if (typeof real === "function")
        window.send = (text) => (window.__via.push("send()"), real(text));
      document.getElementById("send")?.addEventListener("click", () => window.__via.push("click"));
    });
    await watchEvents(p.page);
    expect(await p.api("prefill", "studio metni", true)).toBe(true);
    const events = await p.page.evaluate(() => window.__events);
    expect(events[0]).toEqual(["input", target]);
    const keys = events.filter((e) => e[0] === "keydown");
    const via_ = await p.page.evaluate(() => window.__via);
    if (via === "Enter") {
      expect(keys).toEqual([["keydown", target, "Enter"]]);
      expect(via_).toEqual([]);
    } else {
      expect(keys).toEqual([]);
      expect(via_).toEqual([via]);
    }
    // The demo Studio posts what send() got: the box's text.
    if (via === "send()") await expect.poll(() => sent(h)).toEqual(["studio metni"]);
    expect(await p.value(target)).toBe("studio metni");
    // Hidden boxes cannot take the focus.
    const shown = await p.page.evaluate(
      (id) => document.getElementById(id).offsetParent !== null,
      target,
    );
    if (shown) expect(await p.page.evaluate(() => document.activeElement.id)).toBe(target);
  });

  it("Studio: prefill without sending appends to the box", async () => {
    const p = await h.open("/studio");
    await p.page.fill("#ci", "önce");
    expect(await p.api("prefill", "sonra", false)).toBe(true);
    expect(await p.value("ci")).toBe("önce sonra");
    expect(await sent(h)).toEqual([]);
  });

  it.each([
    [true, "", ["bekleyen soru"]],
    [false, "bekleyen soru", []],
  ])(
    "parks a prefill (send %s) for the main page, which fills it after 400 ms",
    async (send, boxAfter, posted) => {
      const p = await h.open("/projeler");
      const navigated = p.page.waitForURL(`${h.base}/`);
      expect(await p.api("prefill", "bekleyen soru", send)).toBe(false);
      await navigated;
      await p.page.waitForLoadState("domcontentloaded");
      // Taken out of storage at once, filled only when the delay has passed.
      expect(await p.page.evaluate(() => sessionStorage.getItem("orvan_prefill"))).toBe(null);
      await p.run(399);
      expect(await p.value("input")).toBe("");
      await p.run(1);
      await expect.poll(() => p.value("input")).toBe(boxAfter);
      await expect.poll(() => sent(h)).toEqual(posted);
    },
  );

  it("does not navigate from a page that is not http", async () => {
    const p = await h.open("data:text/html,<p>yerel</p>");
    expect(await p.api("prefill", "metin", true)).toBe(false);
    await p.run(1000);
    expect(await p.page.evaluate(() => location.protocol)).toBe("data:");
  });

  it.each([
    ["not JSON", "{bozuk"],
    ["JSON without text", '{"send":true}'],
    ["null", "null"],
  ])("drops a parked prefill that is %s and leaves a parked image for later", async (_, stored) => {
    const p = await h.open("/");
    await p.page.evaluate((value) => {
      sessionStorage.setItem("orvan_prefill", value);
      sessionStorage.setItem("orvan_pending_image", "data:image/png;base64,AA==");
    }, stored);
    await p.page.reload();
    await p.run(2000);
    expect(
      await p.page.evaluate(() => [
        sessionStorage.getItem("orvan_prefill"),
        sessionStorage.getItem("orvan_pending_image"),
        document.getElementById("input").value,
        document.getElementById("file").files.length,
      ]),
    ).toEqual([null, "data:image/png;base64,AA==", "", 0]);
    // The next page takes the image.
    await p.page.reload();
    await p.run(600);
    await expect
      .poll(() => p.page.evaluate(() => document.getElementById("file").files.length))
      .toBe(1);
  });
});

describeBrowser("page bridge toast", () => {
  const h = bridgeHarness();

  const STYLE = {
    position: "fixed",
    left: "50%",
    bottom: "28px",
    transform: "translateX(-50%)",
    zIndex: "2147483647",
    background: "rgba(20,22,28,.96)",
    color: "#fff",
    padding: "10px 16px",
    borderRadius: "12px",
    font: "13px -apple-system,BlinkMacSystemFont,'Segoe UI',Roboto,sans-serif",
    boxShadow: "0 8px 30px rgba(0,0,0,.35)",
    maxWidth: "70vw",
    pointerEvents: "none",
    transition: "opacity .2s",
  };

  it("creates one fixed element with the bridge's look", async () => {
    const p = await h.open("/");
    await p.api("toast", "Merhaba");
    const { actual, expected, parent } = await p.page.evaluate((style) => {
      const el = document.getElementById("__orvanToast");
      // The browser's own spelling of each value, from a reference element.
      const ref = document.createElement("div");
      const expected = {};
      const actual = {};
      for (const [prop, value] of Object.entries(style)) {
        ref.style[prop] = value;
        expected[prop] = ref.style[prop];
        actual[prop] = el.style[prop];
      }
      return { actual, expected, parent: el.parentElement.tagName };
    }, STYLE);
    expect(Object.values(expected).every((v) => v !== "")).toBe(true);
    expect(actual).toEqual(expected);
    expect(parent).toBe("BODY");
    expect(await p.toast()).toEqual({
      count: 1,
      text: "Merhaba",
      opacity: "1",
    });
  });

  it("fades out after 3500 ms, and a second toast restarts the timer", async () => {
    const p = await h.open("/");
    await p.api("toast", "birinci");
    await p.run(2000);
    await p.api("toast", "ikinci");
    await p.run(3499);
    expect(await p.toast()).toEqual({ count: 1, text: "ikinci", opacity: "1" });
    await p.run(1);
    expect(await p.toast()).toEqual({ count: 1, text: "ikinci", opacity: "0" });
  });

  it.each([
    [1000, 1000],
    [0, 3500],
  ])("with ms %i stays %i ms", async (ms, stays) => {
    const p = await h.open("/");
    await p.api("toast", "kısa", ms);
    await p.run(stays - 1);
    expect((await p.toast()).opacity).toBe("1");
    await p.run(1);
    expect((await p.toast()).opacity).toBe("0");
  });

  it("goes to the document element before the body exists", async () => {
    const head = `<script>window.__orvanDesktop.toast("erken")</script>`;
    const p = await h.open(
      `data:text/html,<html><head>${head}</head><body><p>sayfa</p></body></html>`,
    );
    expect(
      await p.page.evaluate(() => {
        const el = document.getElementById("__orvanToast");
        return [el.parentElement.tagName, el.textContent, el.style.opacity];
      }),
    ).toEqual(["HTML", "erken", "1"]);
  });

  it("ignores a toast before the document has any element", async () => {
    const p = await h.open("/", {
      // Runs after the bridge, still at document start.
      after: () => {
        window.__orvanDesktop.toast("çok erken");
        window.__afterToast = "devam";
      },
    });
    expect(await p.page.evaluate(() => window.__afterToast)).toBe("devam");
    await p.api("toast", "sonra");
    expect(await p.toast()).toEqual({ count: 1, text: "sonra", opacity: "1" });
  });
});
