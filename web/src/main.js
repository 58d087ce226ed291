import "./style.css";
import { invoke } from "./core.js";
import { start } from "./start.js";

function run() {
  start(document, {
    invoke,
    fetch: (...args) => fetch(...args),
    // replace(): the start page must not stay in the history behind the service.
    navigate: (address) => location.replace(address),
  });
}

if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", run, { once: true });
} else {
  run();
}
