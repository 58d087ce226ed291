// The palette of an X11 session with two monitors: the shell on the Xwayland of a headless KWin
// with two outputs, the one X server here that shows GTK two monitors (Xvfb has one output, and
// GTK leaves out a monitor that xrandr --setmonitor makes without one). The pointer is moved
// and the shortcut pressed through XTest, which reaches the X clients.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { sleep, waitFor } from "./harness.mjs";
import { KWinDesktop, SCREEN, kwinInstalled } from "./kwin.mjs";

const TITLE = "Orvan — Hızlı Sor";

test("the palette opens centred on the monitor with the pointer, not on the primary one, at its page's height", async (t) => {
  if (!kwinInstalled()) {
    t.skip("kwin_wayland is not installed");
    return;
  }
  const d = await KWinDesktop.start({ outputs: 2 });
  t.after(() => d.stop());
  const x = (cmd, args) =>
    new Promise((resolve, reject) => {
      execFile(cmd, args, { env: d.xwaylandEnv() }, (err, stdout, stderr) =>
        err ? reject(new Error(`${cmd} ${args.join(" ")}: ${stderr || err}`)) : resolve(stdout),
      );
    });
  const geometry = async (id) => {
    const out = await x("xwininfo", ["-id", id]);
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(out)[1]);
    return {
      x: field("Absolute upper-left X"),
      y: field("Absolute upper-left Y"),
      height: field("Height"),
    };
  };
  // Polled from before the press: a window mapped at one height and then fitted is seen at the
  // first. A press that found the shell busy starting is pressed again after a while, when the
  // palette is not there by then.
  const shownAfter = async (...keys) => {
    let pressed = 0;
    return waitFor(
      async () => {
        if (Date.now() - pressed > 3000) {
          await x("xdotool", ["key", ...keys]);
          pressed = Date.now();
        }
        const out = await x("xdotool", ["search", "--onlyvisible", "--name", `^${TITLE}$`]).catch(
          () => "",
        );
        const [id] = out.split("\n").filter(Boolean);
        return id ? { id, ...(await geometry(id)) } : null;
      },
      { interval: 5, what: "the palette shown" },
    );
  };
  const monitors = await x("xrandr", ["--listmonitors"]);
  assert.match(monitors, /^ 0: \+\*\S+ 1280\/\S+x800\/\S+\+0\+0/m, "the left one is primary");
  assert.match(monitors, /^ 1: \+\S+ 1280\/\S+x800\/\S+\+1280\+0/m, monitors);

  d.writeSettings({ server_url: "http://127.0.0.1:48160/", auto_update: false });
  d.launch([], { env: { DISPLAY: d.xDisplay, GDK_BACKEND: "x11", WAYLAND_DISPLAY: "" } });
  await waitFor(() => d.logEntries().includes("kısayol kayıtlı: CmdOrCtrl+Shift+Space"), {
    what: "the shortcut grabbed",
  });
  await waitFor(() => d.logEntries().includes("web: köprü hazır / composer=main"), {
    what: "the main window's page",
  });
  const centredOn = (left, g) => ({
    x: left + (SCREEN.width - 720) / 2,
    y: Math.floor((SCREEN.height - g.height) / 2),
  });

  await x("xdotool", ["mousemove", "1800", "300"]);
  const first = await shownAfter("ctrl+shift+space");
  assert.ok(first.height >= 96 && first.height < 420, `first shown ${first.height} high`);
  await waitFor(() => d.logEntries().includes("web: palet: hazır"), { what: "the palette page" });
  await sleep(300);
  const settled = await geometry(first.id);
  assert.equal(settled.height, first.height, "no fit after the first showing");
  assert.deepEqual({ x: settled.x, y: settled.y }, centredOn(SCREEN.width, settled));

  await x("xdotool", ["key", "Escape"]);
  await waitFor(async () => !(await x("xwininfo", ["-id", first.id])).includes("IsViewable"), {
    what: "hidden",
  });
  await x("xdotool", ["mousemove", "300", "500"]);
  const again = await shownAfter("ctrl+shift+space");
  assert.deepEqual({ x: again.x, y: again.y }, centredOn(0, again));
});
