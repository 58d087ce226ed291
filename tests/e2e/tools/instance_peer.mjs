// The other end of the shell's single-instance socket, for end-to-end tests that
// run it as another user: a second copy handing over, or a running instance.
//
//   node instance_peer.mjs send SOCKET TEXT
//     Connects, sends one hand-over (u32 LE tag 1542, u32 LE length, UTF-8 text)
//     and waits a few seconds for the one-byte acknowledgement. Prints
//     {"connected": bool, "ack": byte or null, "error": code or null}.
//   node instance_peer.mjs listen SOCKET
//     Listens like a running instance and prints one JSON line per event:
//     {"event":"listening","uid":…}, {"event":"connection"},
//     {"event":"data","bytes":n} for every chunk that arrives, and
//     {"event":"message","tag":…,"text":…} for a whole hand-over, which it acknowledges.
//   node instance_peer.mjs flood SOCKET COUNT SILENT
//     Opens COUNT connections that stall: SILENT of them send nothing, the others a
//     header that declares 1 MiB and 10 bytes of it. Keeps them open until the other
//     end closes them; prints {"event":"opened","opened":n,"failed":n} once every
//     connection is open or has failed, then {"event":"closed","closed":n} each time
//     another hundred (and the last) have been closed by the other end. Stops by
//     itself after two minutes.
import net from "node:net";

const TAG = 1542;
const ACK_WAIT_MS = 5000;

const say = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);

function frame(text) {
  const body = Buffer.from(text, "utf8");
  const header = Buffer.alloc(8);
  header.writeUInt32LE(TAG, 0);
  header.writeUInt32LE(body.length, 4);
  return Buffer.concat([header, body]);
}

function send(socketPath, text) {
  const result = { connected: false, ack: null, error: null };
  const socket = net.createConnection(socketPath);
  const timer = setTimeout(() => socket.destroy(), ACK_WAIT_MS);
  socket.on("connect", () => {
    result.connected = true;
    socket.write(frame(text));
  });
  socket.on("data", (chunk) => {
    if (result.ack === null) result.ack = chunk[0];
    socket.end();
  });
  // A listener that drops the connection may leave our write without a reader.
  socket.on("error", (err) => (result.error ??= err.code ?? err.message));
  socket.on("close", () => {
    clearTimeout(timer);
    say(result);
  });
}

function listen(socketPath) {
  const server = net.createServer((socket) => {
    say({ event: "connection" });
    let received = Buffer.alloc(0);
    socket.on("data", (chunk) => {
      say({ event: "data", bytes: chunk.length });
      received = Buffer.concat([received, chunk]);
      if (received.length < 8) return;
      const length = received.readUInt32LE(4);
      if (received.length < 8 + length) return;
      say({
        event: "message",
        tag: received.readUInt32LE(0),
        text: received.subarray(8, 8 + length).toString("utf8"),
      });
      socket.end(Buffer.from([1]));
    });
    socket.on("error", () => {});
  });
  server.listen(socketPath, () => say({ event: "listening", uid: process.getuid() }));
}

function flood(socketPath, count, silent) {
  const stall = Buffer.alloc(8 + 10, 0x78);
  stall.writeUInt32LE(TAG, 0);
  stall.writeUInt32LE(1 << 20, 4);
  const AT_ONCE = 64;
  let started = 0;
  let opened = 0;
  let failed = 0;
  let closed = 0;
  const open = (index, attempt = 0) => {
    const socket = net.createConnection(socketPath);
    let connected = false;
    socket.on("connect", () => {
      connected = true;
      opened += 1;
      if (index >= silent) socket.write(stall);
      next();
    });
    socket.on("error", (err) => {
      // A full listen queue refuses for a moment; try again a little later.
      if (!connected && err.code === "EAGAIN" && attempt < 200)
        setTimeout(() => open(index, attempt + 1), 10);
      else if (!connected) {
        failed += 1;
        next();
      }
    });
    socket.on("close", () => {
      if (!connected) return;
      closed += 1;
      if (closed % 100 === 0 || closed === opened) say({ event: "closed", closed });
    });
  };
  const next = () => {
    if (started < count) open(started++);
    else if (opened + failed === count) say({ event: "opened", opened, failed });
  };
  for (let i = 0; i < AT_ONCE; i++) next();
  // The open connections keep the process running; this bounds it.
  setTimeout(() => process.exit(0), 120000).unref();
}

const [mode, socketPath, text, extra] = process.argv.slice(2);
if (mode === "send" && socketPath && text !== undefined) send(socketPath, text);
else if (mode === "flood" && socketPath && text)
  flood(socketPath, Number(text), Number(extra ?? 0));
else if (mode === "listen" && socketPath) listen(socketPath);
else {
  console.error(
    "usage: instance_peer.mjs send SOCKET TEXT | listen SOCKET | flood SOCKET COUNT SILENT",
  );
  process.exit(2);
}
