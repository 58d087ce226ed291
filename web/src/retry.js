// Trying a page again by itself: a probe after a pause that grows from a few seconds to about a
// minute, at once when the shell says the network is back, and the page opened as soon as a
// probe gets any answer. The start page and the error page share it.

export const RETRY_DELAYS_MS = [3000, 6000, 12000, 24000, 48000, 60000];

// Reachable means the request got any answer at all (status codes and opaque no-cors answers
// count): only a network failure, a refused certificate or the time limit do not.
export async function reachable(address, { fetchImpl = globalThis.fetch, limitMs = 6000 } = {}) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), limitMs);
  try {
    await fetchImpl(address, { mode: "no-cors", cache: "no-store", signal: controller.signal });
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

// `attempt()` resolves true when it has led the page on (then nothing more is tried); `onWait`
// is told the pause before each next attempt. Returns {now, stop}.
export function createRetrier({
  attempt,
  onWait = () => {},
  delays = RETRY_DELAYS_MS,
  timers = globalThis,
}) {
  let step = 0;
  let timer = null;
  let running = false;
  let stopped = false;

  const schedule = () => {
    if (stopped) return;
    const wait = delays[Math.min(step, delays.length - 1)];
    step++;
    onWait(wait);
    timer = timers.setTimeout(run, wait);
  };

  async function run() {
    timer = null;
    if (stopped || running) return;
    running = true;
    let done = false;
    try {
      done = await attempt();
    } catch {
      done = false;
    }
    running = false;
    if (done) stopped = true;
    else schedule();
  }

  return {
    // Waits for the next attempt, unless one is waiting or running; after an attempt that led
    // on, from the first pause again.
    start() {
      if (timer !== null || running) return;
      if (stopped) {
        stopped = false;
        step = 0;
      }
      schedule();
    },
    // The network is back: try now, and then from the first pause again.
    now() {
      if (stopped) return;
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
      step = 0;
      run();
    },
    stop() {
      stopped = true;
      if (timer !== null) timers.clearTimeout(timer);
      timer = null;
    },
  };
}

export function waitText(ms) {
  return `${Math.round(ms / 1000)} saniye sonra kendiliğinden yeniden denenecek.`;
}
