// Error page: the shell shows it where a page could not be loaded (the "neden" query names why)
// or kept ending. "Yeniden dene" loads the page it lost, which the shell passes in the "adres"
// query parameter; after a failed load the page also tries by itself and goes back as soon as
// the address answers.
import "./style.css";
import { listen } from "./core.js";
import { certificateLines, showLines } from "./failure_text.js";
import { createRetrier, reachable, waitText } from "./retry.js";

// The shell's start page, for when the lost address is missing or not one to go back to.
export const START_PAGE = "/index.html";

const CRASHED = "Sayfa kısa sürede birkaç kez kapandı.";

const CAUSES = {
  ulasilamiyor: {
    title: "Orvan sunucusuna ulaşılamıyor.",
    detail: "Sunucu bağlantıyı kabul etmedi; kapalı ya da yeniden başlatılıyor olabilir.",
  },
  ad: {
    title: "Sunucu bulunamadı.",
    detail: "Sunucunun adı çözülemedi. Adresi ve ağ bağlantınızı denetleyin.",
  },
  zaman: {
    title: "Sunucu zamanında yanıt vermedi.",
    detail: "Bağlantı zaman aşımına uğradı.",
  },
  ag: {
    title: "Ağ bağlantısı yok.",
    detail: "Bağlantı geri gelince sayfa kendiliğinden açılacak.",
  },
  sertifika: {
    title: "Bağlantı güvenli değil.",
    detail:
      "Oturumunuz bu pencerede açık olduğundan bu sertifikayla devam edilemez. Sunucunun yöneticisine bildirin.",
  },
  diger: { title: "Sayfa açılamadı.", detail: "" },
};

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

// What the page says for its query: a title and the lines under it. Unknown causes and
// certificate faults say nothing of their own.
export function failureText(search) {
  const params = new URLSearchParams(search);
  const cause = params.get("neden");
  if (cause === null) return { title: CRASHED, lines: [], failed: false };
  const known = Object.hasOwn(CAUSES, cause) ? CAUSES[cause] : CAUSES.diger;
  const lines = [];
  if (cause === "sertifika") lines.push(...certificateLines(params));
  if (known.detail) lines.push(known.detail);
  return { title: known.title, lines, failed: true };
}

// Wires the page; `navigate` replaces the error page, so "back" never returns to it.
export function setUp(
  doc,
  { location, navigate, probe = reachable, onNetworkBack = () => {}, timers = globalThis },
) {
  const lost = lostPage(location.search, location);
  const target = lost ?? START_PAGE;
  const text = failureText(location.search);
  doc.getElementById("failMsg").textContent = text.title;
  const details = doc.getElementById("details");
  showLines(details, text.lines);
  doc.getElementById("lost").textContent = lost
    ? `Kaybolan sayfa: ${lost}`
    : "Açılacak sayfa bilinmiyor; başlangıç sayfası açılacak.";
  doc.getElementById("retry").addEventListener("click", () => navigate(target));
  // A page that kept ending waits for the user; one that could not be loaded tries by itself.
  if (text.failed && lost && /^https?:/.test(lost)) {
    const next = doc.getElementById("next");
    const retrier = createRetrier({
      attempt: async () => {
        next.textContent = "Yeniden deneniyor…";
        if (!(await probe(lost))) return false;
        navigate(lost);
        return true;
      },
      onWait: (ms) => {
        next.textContent = waitText(ms);
      },
      timers,
    });
    retrier.start();
    onNetworkBack(() => retrier.now());
  }
  return target;
}

function run() {
  setUp(document, {
    location,
    navigate: (address) => location.replace(address),
    onNetworkBack: (again) => listen("network-back", again).catch(() => {}),
  });
}

if (typeof document !== "undefined" && document.getElementById("retry")) {
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", run, { once: true });
  } else {
    run();
  }
}
