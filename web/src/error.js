// Error page: the shell shows it in a window whose page kept ending. "Yeniden dene" loads the
// page it lost, which the shell passes in the "adres" query parameter.
import "./style.css";
import "./core.js";

// The shell's start page, for when the lost address is missing or not one to go back to.
export const START_PAGE = "/index.html";

// The address to go back to: a web address, or a page of the shell's own (same scheme and
// host as this page); anything else (javascript:, data:, file: …) is not followed.
export function lostPage(search, here) {
  const text = new URLSearchParams(search).get("adres");
  if (!text) return null;
  let address;
  try {
    address = new URL(text);
  } catch {
    return null;
  }
  const web = address.protocol === "http:" || address.protocol === "https:";
  const own = address.protocol === here.protocol && address.host === here.host;
  return web || own ? address.href : null;
}

// Wires the page; `navigate` replaces the error page, so "back" never returns to it.
export function setUp(doc, { location, navigate }) {
  const lost = lostPage(location.search, location);
  const target = lost ?? START_PAGE;
  doc.getElementById("lost").textContent = lost
    ? `Kaybolan sayfa: ${lost}`
    : "Açılacak sayfa bilinmiyor; başlangıç sayfası açılacak.";
  doc.getElementById("retry").addEventListener("click", () => navigate(target));
  return target;
}

function run() {
  setUp(document, { location, navigate: (address) => location.replace(address) });
}

if (typeof document !== "undefined" && document.getElementById("retry")) {
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", run, { once: true });
  } else {
    run();
  }
}
