import { afterEach, describe, expect, it, vi } from "vitest";
import { RETRY_DELAYS_MS, createRetrier, reachable, waitText } from "../../web/src/retry.js";

afterEach(() => vi.useRealTimers());

describe("trying again by itself", () => {
  it("waits 3, 6, 12, 24, 48 s and then every minute until an attempt leads on", async () => {
    vi.useFakeTimers();
    const startedAt = Date.now();
    const attempts = [];
    let answer = false;
    const retrier = createRetrier({
      attempt: async () => {
        attempts.push((Date.now() - startedAt) / 1000);
        return answer;
      },
    });
    retrier.start();
    await vi.advanceTimersByTimeAsync(3000 + 6000 + 12000 + 24000 + 48000 + 60000 + 60000);
    expect(attempts).toEqual([3, 9, 21, 45, 93, 153, 213]);
    answer = true;
    await vi.advanceTimersByTimeAsync(60000);
    await vi.advanceTimersByTimeAsync(600000);
    expect(attempts).toHaveLength(8);
  });

  it("tries at once when the network is back, then from the first pause again", async () => {
    vi.useFakeTimers();
    const waits = [];
    const attempt = vi.fn(async () => false);
    const retrier = createRetrier({ attempt, onWait: (ms) => waits.push(ms) });
    retrier.start();
    await vi.advanceTimersByTimeAsync(3000 + 6000);
    expect(attempt).toHaveBeenCalledTimes(2);
    retrier.now();
    await vi.advanceTimersByTimeAsync(0);
    expect(attempt).toHaveBeenCalledTimes(3);
    expect(waits).toEqual([3000, 6000, 12000, 3000]);
  });

  it("starts once however often it is asked, and does nothing once stopped", async () => {
    vi.useFakeTimers();
    const attempt = vi.fn(async () => false);
    const retrier = createRetrier({ attempt });
    retrier.start();
    retrier.start();
    await vi.advanceTimersByTimeAsync(3000);
    expect(attempt).toHaveBeenCalledTimes(1);
    retrier.stop();
    retrier.now();
    await vi.advanceTimersByTimeAsync(600000);
    expect(attempt).toHaveBeenCalledTimes(1);
  });

  it("counts a throwing attempt as a failed one", async () => {
    vi.useFakeTimers();
    const attempt = vi.fn(async () => {
      throw new Error("x");
    });
    createRetrier({ attempt }).start();
    await vi.advanceTimersByTimeAsync(3000 + 6000);
    expect(attempt).toHaveBeenCalledTimes(2);
  });

  it("says when it tries next, in whole seconds", () => {
    expect(RETRY_DELAYS_MS.map(waitText)).toContain(
      "60 saniye sonra kendiliğinden yeniden denenecek.",
    );
    expect(waitText(3000)).toBe("3 saniye sonra kendiliğinden yeniden denenecek.");
  });
});

describe("reachable", () => {
  it.each([
    ["any answer", async () => new Response("", { status: 502 }), true],
    ["a network failure", async () => Promise.reject(new TypeError("Failed to fetch")), false],
  ])("%s", async (_, fetchImpl, expected) => {
    expect(await reachable("https://orvan.example/", { fetchImpl })).toBe(expected);
  });

  it("gives up after its time limit", async () => {
    vi.useFakeTimers();
    const fetchImpl = (_, { signal }) =>
      new Promise((_, reject) => signal.addEventListener("abort", () => reject(new Error("x"))));
    const result = reachable("https://orvan.example/", { fetchImpl, limitMs: 6000 });
    await vi.advanceTimersByTimeAsync(6000);
    expect(await result).toBe(false);
  });
});
