// Helpers shared by the page tests.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

export function readRepoFile(...parts) {
  return fs.readFileSync(path.join(repoRoot, ...parts), "utf8");
}

// Puts the body of a page's HTML into the test document.
export function loadBody(doc, html) {
  const parsed = new DOMParser().parseFromString(html, "text/html");
  doc.body.innerHTML = parsed.body.innerHTML;
}

// A fetch that answers only when told to, and fails like a browser on abort.
export function controllableFetch() {
  const calls = [];
  const fetch = (url, init) =>
    new Promise((resolve, reject) => {
      const call = { url, init, resolve, reject };
      calls.push(call);
      init?.signal?.addEventListener("abort", () =>
        reject(new DOMException("The operation was aborted.", "AbortError")),
      );
    });
  return { fetch, calls };
}

export function settle(promise) {
  const state = { done: false, value: undefined };
  promise.then((value) => {
    state.done = true;
    state.value = value;
  });
  return state;
}

// The host object's core, recording every call; `answers[cmd]` decides what a command answers
// (a value, or a function of its arguments that may return a promise or throw).
export function recordingCore(answers = {}) {
  const calls = [];
  const invoke = (cmd, args) => {
    calls.push([cmd, args]);
    const answer = answers[cmd];
    return Promise.resolve(typeof answer === "function" ? answer(args) : (answer ?? null));
  };
  const called = (cmd) => calls.filter(([c]) => c === cmd).map(([, args]) => args);
  return { core: { invoke }, calls, called };
}
