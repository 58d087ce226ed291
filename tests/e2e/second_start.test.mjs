// Many second starts at once: each hands its arguments to the one running instance.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Desktop, waitFor } from "./harness.mjs";

test("50 simultaneous second starts are all handed to one instance and end with code 0", async (t) => {
  const d = await Desktop.start();
  t.after(() => d.stop());
  const shell = d.launch();
  const id = await d.waitForWindow("Orvan");

  // Copy i passes i % 4 arguments, so that each hand-over is told apart by its count too.
  const counts = Array.from({ length: 50 }, (_, i) => i % 4);
  const copies = counts.map((n, i) =>
    d.launch(Array.from({ length: n }, (_, k) => `orvan://deneme/${i}/${k}`)),
  );
  const ends = await Promise.all(copies.map((c) => c.exited));
  ends.forEach(({ code }, i) => assert.equal(code, 0, `copy ${i}: ${copies[i].output}`));

  const handed = () => d.logEntries().filter((l) => l.startsWith("ikinci başlatma: "));
  await waitFor(() => handed().length >= counts.length, { what: "every hand-over in the log" });
  const logged = handed()
    .map((l) => Number(/^ikinci başlatma: (\d+) argüman$/.exec(l)[1]))
    .sort();
  assert.deepEqual(logged, [...counts].sort());
  assert.equal(shell.exitCode, null, "the first instance keeps running");
  assert.deepEqual(await d.windows("Orvan"), [id], "still one main window");
  assert.equal(d.logEntries().filter((l) => l.startsWith("başlatıldı")).length, 1);
});
