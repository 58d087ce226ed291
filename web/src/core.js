// The pages' only way to the host: window.__KABUK__ is injected by the shell
// before any page script runs.

const NO_HOST = "kabuk yok";

export function host() {
  return globalThis.window?.__KABUK__ ?? null;
}

// Calls `cmd` through the host object `kabuk`: always a promise, so a missing host or a
// call that throws is a rejection like any refusal.
export function invokeOn(kabuk, cmd, args = {}) {
  const core = kabuk?.core;
  if (typeof core?.invoke !== "function") return Promise.reject(NO_HOST);
  try {
    return Promise.resolve(core.invoke(cmd, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

export function invoke(cmd, args = {}) {
  return invokeOn(host(), cmd, args);
}

export function listen(event, handler) {
  const events = host()?.event;
  if (typeof events?.listen !== "function") return Promise.reject(NO_HOST);
  return events.listen(event, handler);
}

// Where <link rel="modulepreload"> is not understood, fetch those modules
// ourselves so they are warm in the cache when the import asks for them.
function preloadModules(doc) {
  const probe = doc.createElement("link");
  if (probe.relList?.supports?.("modulepreload")) return;
  const seen = new Set();
  const warm = (link) => {
    if (!link.href || seen.has(link.href)) return;
    seen.add(link.href);
    fetch(link.href, {
      credentials: link.crossOrigin === "use-credentials" ? "include" : "same-origin",
    }).catch(() => {});
  };
  doc.querySelectorAll('link[rel="modulepreload"]').forEach(warm);
  new MutationObserver((records) => {
    for (const r of records)
      for (const node of r.addedNodes)
        if (node.tagName === "LINK" && node.rel === "modulepreload") warm(node);
  }).observe(doc, { childList: true, subtree: true });
}

if (typeof document !== "undefined" && typeof fetch === "function") {
  preloadModules(document);
}
