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

// The sign-in's cookies: the login lasts (Max-Age), the session one ends with the browser.
export const LOGIN_COOKIE = "orvan_giris";
export const SESSION_COOKIE = "orvan_oturum";
export const LOGIN_MAX_AGE = 30 * 24 * 3600;

// The cookies of a Cookie header by name; the first of a repeated name counts.
export function parseCookies(header) {
  const cookies = {};
  for (const pair of String(header ?? "").split(";")) {
    const eq = pair.indexOf("=");
    if (eq < 0) continue;
    const name = pair.slice(0, eq).trim();
    if (name && !(name in cookies)) cookies[name] = pair.slice(eq + 1).trim();
  }
  return cookies;
}

export function createState() {
  const initial = () => ({
    loggedIn: true,
    notifications: [],
    uploads: [],
    uploadError: null,
    faults: new Map(),
    nextTask: 1,
    // The sign-ins the service gave out: the lasting login and the one for this browser session.
    logins: new Set(),
    sessions: new Set(),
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

    // A sign-in: a new pair of tokens, one for a cookie that lasts, one for a cookie that ends
    // with the browser.
    signIn() {
      const login = crypto.randomBytes(18).toString("base64url");
      const session = crypto.randomBytes(18).toString("base64url");
      s.logins.add(login);
      s.sessions.add(session);
      return { login, session };
    },
    // Which of the two a request's cookies carry, as tokens the service gave out.
    signedIn(cookies) {
      return {
        login: s.logins.has(cookies[LOGIN_COOKIE]),
        session: s.sessions.has(cookies[SESSION_COOKIE]),
      };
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
