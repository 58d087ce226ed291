// What the demo service remembers: the requests it answered and the reports
// that command probe pages sent back. Tests read both from outside.

const RECORDED_HEADERS = ["content-type", "origin", "referer", "cookie"];
const utf8 = new TextDecoder("utf-8", { fatal: true });

// Text when the bytes are valid UTF-8, base64 (flagged) otherwise.
export function describeBody(bytes) {
  if (bytes.length === 0) return { body: "" };
  try {
    return { body: utf8.decode(bytes) };
  } catch {
    return { body: Buffer.from(bytes).toString("base64"), base64: true };
  }
}

export function createStore({ now = Date.now } = {}) {
  const requests = [];
  const reports = [];
  return {
    recordRequest({ port, method, path, headers, body }) {
      const kept = {};
      for (const name of RECORDED_HEADERS)
        if (headers[name] !== undefined) kept[name] = headers[name];
      requests.push({
        time: now(),
        port,
        method,
        path,
        headers: kept,
        ...describeBody(body),
      });
    },
    recordReport({ port, report }) {
      reports.push({ time: now(), port, report });
    },
    requests: () => requests.slice(),
    reports: () => reports.slice(),
    reset() {
      const cleared = { requests: requests.length, reports: reports.length };
      requests.length = 0;
      reports.length = 0;
      return cleared;
    },
  };
}
