// What the shell's pages say about a certificate the connection refused: its faults, names and
// validity, from the keys the shell gives them ("sorun", "ana", "konu", "veren", "baslangic",
// "bitis"), as a query or an answer.

const CERTIFICATE_FAULTS = {
  guvenilmeyen: "Sertifika, sistemin güvendiği bir sertifika yetkilisince imzalanmamış.",
  "suresi-dolmus": "Sertifikanın süresi dolmuş.",
  "henuz-gecerli-degil": "Sertifika henüz geçerli değil.",
  "baska-ad": "Sertifika başka bir sunucu adı için verilmiş.",
  iptal: "Sertifika iptal edilmiş.",
  guvensiz: "Sertifika güvensiz bir yöntemle imzalanmış.",
};

function dateText(seconds) {
  const value = Number(seconds);
  if (!Number.isFinite(value) || value <= 0) return "?";
  return new Date(value * 1000).toLocaleString("tr-TR", { dateStyle: "long", timeStyle: "short" });
}

// `values`: URLSearchParams, or a plain object of the same keys. Unknown faults say nothing.
export function certificateLines(values) {
  const get = (key) => {
    const value = typeof values.get === "function" ? values.get(key) : values[key];
    return value === undefined || value === null ? null : String(value);
  };
  const lines = [];
  for (const fault of (get("sorun") ?? "").split(",")) {
    if (Object.hasOwn(CERTIFICATE_FAULTS, fault)) lines.push(CERTIFICATE_FAULTS[fault]);
  }
  const put = (label, key) => {
    const value = get(key);
    if (value) lines.push(`${label}: ${value}`);
  };
  put("Sunucu", "ana");
  put("Sertifika", "konu");
  put("Veren", "veren");
  const from = get("baslangic");
  const until = get("bitis");
  if ((from && from !== "0") || (until && until !== "0")) {
    lines.push(`Geçerlilik: ${dateText(from)} – ${dateText(until)}`);
  }
  return lines;
}

// Puts `lines` into `container` as paragraphs of plain text (never markup: a certificate's
// names come from the server).
export function showLines(container, lines) {
  const doc = container.ownerDocument;
  container.replaceChildren(
    ...lines.map((line) => {
      const p = doc.createElement("p");
      p.textContent = line;
      return p;
    }),
  );
}
