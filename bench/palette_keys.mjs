// The quick-ask palette driven from the keyboard, as a user calls it up and sends it away.
import { execFile } from "node:child_process";
import path from "node:path";
import { REPO, waitFor } from "../tests/e2e/harness.mjs";

const X_PRESS_MAP = path.resolve(
  process.env.ORVAN_X_PRESS_MAP ?? path.join(REPO, "build/tests/x-press-map"),
);
export const PALETTE_TITLE = "Orvan — Hızlı Sor";

// The default quick-ask shortcut, CmdOrCtrl+Shift+Space, pressed through XTest; the
// milliseconds until the palette is mapped.
export function quickShortcutUntilMapped(d) {
  return new Promise((resolve, reject) => {
    execFile(
      X_PRESS_MAP,
      [PALETTE_TITLE, "15000", "space", "Control_L", "Shift_L"],
      { env: d.env() },
      (err, stdout, stderr) => (err ? reject(new Error(stderr || err)) : resolve(Number(stdout))),
    );
  });
}

export async function hidePalette(d, id) {
  await waitFor(
    async () => {
      if ((await d.mapState(id)) === "IsUnMapped") return true;
      await d.x("xdotool", ["key", "--clearmodifiers", "Escape"]);
      return false;
    },
    { what: "the palette to hide", interval: 300 },
  );
}
