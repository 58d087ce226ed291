// What the demo service plays: the login state, the notification feed, the
// uploaded files and the faults that tests switch on. Tests steer it through
// the "/__demo/" endpoints of app.mjs.

import crypto from "node:crypto";

// A message asks the fleet to build something when it contains one of these
// (after Turkish lower-casing): "yap" ("bir site yap"), "oluştur", "build".
const BUILD_WORDS = ["yap", "oluştur", "build"];

export function isBuildRequest(message) {
  const text = String(message).toLocaleLowerCase("tr");
  return BUILD_WORDS.some((w) => text.includes(w));
}

// "Todo uygulaması yap" → "todo-uygulamasi"; the words before the verb name it.
export function projectName(message) {
  const ascii = String(message)
    .toLocaleLowerCase("tr")
    .replace(/ı/g, "i")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "");
  const words = ascii
    .split(/[^a-z0-9]+/)
    .filter((w) => w && !["bir", "bana", "yap", "olustur", "build"].includes(w))
    .slice(0, 3);
  return words.length ? words.join("-") : "demo-proje";
}

export function createState() {
  const initial = () => ({
    loggedIn: true,
    notifications: [],
    uploads: [],
    uploadError: null,
    faults: new Map(),
    nextTask: 1,
  });
  let s = initial();

  return {
    get loggedIn() {
      return s.loggedIn;
    },
    setLoggedIn(value) {
      s.loggedIn = value;
    },

    // Newest first, as the feed answers them.
    addNotifications(items) {
      for (const item of items) s.notifications.unshift(item);
      return s.notifications.length;
    },
    notifications: () => s.notifications.slice(),

    addUpload({ session, name, type, bytes }) {
      const entry = {
        session,
        name,
        type,
        size: bytes.length,
        sha256: crypto.createHash("sha256").update(bytes).digest("hex"),
      };
      s.uploads.push(entry);
      return entry;
    },
    uploads: () => s.uploads.slice(),
    get uploadError() {
      return s.uploadError;
    },
    setUploadError(text) {
      s.uploadError = text;
    },

    // A fault replaces every answer of one service path until cleared.
    fault: (path) => s.faults.get(path) ?? null,
    setFault(path, fault) {
      if (fault) s.faults.set(path, fault);
      else s.faults.delete(path);
    },

    // The chat answer for one message; the markup is what the palette renders.
    answer(message) {
      const text = String(message);
      if (isBuildRequest(text)) {
        const project = projectName(text);
        const task = `t-${s.nextTask++}`;
        return {
          reply:
            `**${project}** için filo çalışmaya başladı.\n\n` +
            `- Görev: \`${task}\`\n- Aşama: plan → kod → QA\n\n` +
            "İlerlemeyi Studio'da izleyebilirsin.",
          phase: "building",
          project,
          task_id: task,
        };
      }
      return {
        reply: `Sorunu **anladım**: \`${text.slice(0, 80)}\`\n\n- Ayrıntı için sohbete devam et.`,
        phase: "chat",
        project: null,
        task_id: null,
      };
    },

    reset() {
      const cleared = {
        notifications: s.notifications.length,
        uploads: s.uploads.length,
      };
      s = initial();
      return cleared;
    },
  };
}
