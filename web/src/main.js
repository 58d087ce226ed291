import "./style.css";
import { invoke, listen } from "./core.js";
import { start } from "./start.js";

function run() {
  start(document, {
    invoke,
    fetch: (...args) => fetch(...args),
    // replace(): the start page must not stay in the history behind the service.
    navigate: (address) => location.replace(address),
    onNetworkBack: (again) => listen("network-back", again).catch(() => {}),
  });
}

if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", run, { once: true });
} else {
  run();
}
