// Key presses on a headless KWin that reach its global shortcuts: KWin's fake input
// (kwin-fake-input) pressing the combinations that an application bound through the desktop
// portal's GlobalShortcuts (portal-shortcuts), and what that portal makes of a binding.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { waitFor } from "./harness.mjs";
import { KWinDesktop, kwinInstalled } from "./kwin.mjs";

async function start(t) {
  if (!kwinInstalled()) {
    t.skip("kwin_wayland is not installed");
    return null;
  }
  const d = await KWinDesktop.start({ demoPorts: [] });
  t.after(() => d.stop());
  return d;
}

const signals = (app) =>
  app.events.filter((e) => e.event === "activated" || e.event === "deactivated");

// Presses `keys` (one combination or a list) and waits for the activation of `id` that follows; answers the signals that
// came with it. The presses arrive in order, so a combination pressed before that reached
// nothing if nothing came before the activation.
async function pressFor(d, app, keys, id) {
  const before = signals(app).length;
  await d.pressKeys(...[keys].flat());
  await waitFor(
    () =>
      signals(app)
        .slice(before)
        .some((e) => e.event === "activated" && e.id === id),
    {
      what: `${id} activated by ${keys}`,
    },
  );
  return signals(app).slice(before);
}

const triggers = (answer) =>
  Object.fromEntries(answer.results.shortcuts.map(([id, o]) => [id, o.trigger_description]));

test("a combination pressed through KWin's fake input activates the portal shortcut bound to it, and no other", async (t) => {
  const d = await start(t);
  if (!d) return;
  const app = await d.portalShortcuts(t, "orvan_e2e", {
    toggle: "CTRL+SHIFT+F9",
    quick: "CTRL+SHIFT+F10",
    // The shared trigger syntax's names: LOGO is the Super key.
    palette: "LOGO+SPACE",
  });
  const [session, bound] = app.events;
  assert.equal(session.response, 0, JSON.stringify(session));
  assert.equal(bound.response, 0, JSON.stringify(bound));
  assert.deepEqual(triggers(bound), {
    toggle: "Ctrl+Shift+F9",
    quick: "Ctrl+Shift+F10",
    palette: "Meta+Space",
  });

  // Ctrl+Shift+F8 and Ctrl+F9 are bound to nothing; the press and the release of F9 come as
  // one activation and one deactivation.
  const pressed = await pressFor(d, app, ["ctrl+shift+f8", "ctrl+f9", "ctrl+shift+f9"], "toggle");
  await waitFor(() => signals(app).length === 2, { what: "the deactivation" });
  assert.deepEqual(
    signals(app).map((e) => [e.event, e.id]),
    [
      ["activated", "toggle"],
      ["deactivated", "toggle"],
    ],
  );
  assert.deepEqual(pressed[0].options, {});

  // Modifiers in another order, and the keys as evdev codes (Ctrl 29, Shift 42, F10 68).
  assert.deepEqual(
    (await pressFor(d, app, "shift+ctrl+f10", "quick"))
      .filter((e) => e.event === "activated")
      .map((e) => e.id),
    ["quick"],
  );
  await pressFor(d, app, "29+42+68", "quick");
  await pressFor(d, app, "super+space", "palette");

  // kglobalaccel keeps the binding under the session's token, written when its config syncs,
  // which may come after the bindings answered.
  const file = path.join(d.configHome, "kglobalshortcutsrc");
  const saved = await waitFor(
    () => {
      const text = existsSync(file) ? readFileSync(file, "utf8") : "";
      return /^\[orvan_e2e\]$/m.test(text) ? text : null;
    },
    { what: "the session's group in kglobalshortcutsrc" },
  );
  assert.match(saved, /^toggle=Ctrl\+Shift\+F9,/m);
});

test("the fake-input tool names the key it does not know and presses nothing", async (t) => {
  const d = await start(t);
  if (!d) return;
  const app = await d.portalShortcuts(t, "orvan_e2e", { toggle: "CTRL+SHIFT+F9" });
  await assert.rejects(
    d.pressKeys("ctrl+shift+f9", "ctrl+nosuchkey"),
    /unknown key in "ctrl\+nosuchkey"/,
  );
  // Had the first combination gone out, its activation would come before this one's.
  await pressFor(d, app, "ctrl+shift+f9", "toggle");
  assert.equal(signals(app).filter((e) => e.event === "activated").length, 1);
});

// Plasma 5.27: the shortcuts a session can have are those of CreateSession; BindShortcuts
// neither adds one nor moves one to another key, and a later session under the same token gets
// the keys saved for it, whatever it prefers.
test("on KWin the first binding of a shortcut holds: a later preferred trigger does not move it", async (t) => {
  const d = await start(t);
  if (!d) return;
  const first = await d.portalShortcuts(t, "orvan_e2e", { toggle: "CTRL+SHIFT+F9" });
  const again = await first.bind({ toggle: "CTRL+SHIFT+F10", quick: "CTRL+SHIFT+F11" });
  assert.equal(again.response, 0, JSON.stringify(again));
  assert.deepEqual(triggers(again), { toggle: "Ctrl+Shift+F9" });
  await pressFor(d, first, ["ctrl+shift+f10", "ctrl+shift+f11", "ctrl+shift+f9"], "toggle");
  assert.deepEqual(
    signals(first)
      .filter((e) => e.event === "activated")
      .map((e) => e.id),
    ["toggle"],
  );
  first.kill("SIGTERM");
  await first.exited;

  const later = await d.portalShortcuts(t, "orvan_e2e", {
    toggle: "CTRL+SHIFT+F12",
    quick: "CTRL+SHIFT+F11",
  });
  assert.deepEqual(triggers(later.events[0]), { toggle: "Ctrl+Shift+F9", quick: "Ctrl+Shift+F11" });
  await pressFor(d, later, ["ctrl+shift+f12", "ctrl+shift+f9"], "toggle");
  assert.deepEqual(
    signals(later)
      .filter((e) => e.event === "activated")
      .map((e) => e.id),
    ["toggle"],
  );
  await pressFor(d, later, "ctrl+shift+f11", "quick");
});
