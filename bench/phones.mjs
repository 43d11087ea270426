// One of the load tool's worker processes for the one-room run: it drives its
// share of the room's phones (or of the bare broadcast server's clients), so
// that no one generator process reads every socket and the time measured is
// the server's. Every arrival is stamped on the clock all the tool's processes
// share (common.mjs `now`), and the tool sets it against its own times.
//
// Driven by load.mjs over the IPC channel:
//   {cmd: 'phones', port, code, from, count, t0} -> {joined: {joined, last}}
//       opens COUNT phones named P<from>..., joins them to the room, and once
//       they are in has each beat every 4 s on its own phase from T0
//   {cmd: 'clients', port, count}                -> {connected: {open, last}}
//       opens COUNT clients of the broadcast server, which read nothing
//   {cmd: 'reset'}                               -> {reset: true}   (forget what arrived)
//   {cmd: 'wait', type, until}                   -> {waited: true}  (every open socket has a TYPE, or UNTIL passed)
//   {cmd: 'collect', type}                       -> {collected: {at, lobby_bytes, cpu_ms}}
//       the arrival of each socket's first TYPE since the last reset (null: none)
//   {cmd: 'answer'}                              -> {answered: n}
//   {cmd: 'stop'}                                -> {stopped: {cpu_ms, dropped}}
import { cpu_self, message_type, now, open, serve, sleep } from './common.mjs';

const BEAT_MS = 4000;
const sockets = [];
let dropped = 0, closing = false, beat = null;

function watch(ws) {
  ws.inbox = [];
  ws.on('close', () => { if (!closing) dropped++; });
  sockets.push(ws);
  return ws;
}

async function phones({ port, code, from, count, t0 }) {
  let joined = 0, last = 0;
  for (let i = 0; i < count; i++) {
    const ws = watch(open(`ws://127.0.0.1:${port}/ws/play`));
    ws.on('open', () => ws.send(JSON.stringify({ type: 'join', code, name: `P${from + i}` })));
    ws.on('message', (d) => {
      // The time of arrival first; then only the type is read, so that the
      // phones' own work stays as small as the peer's clients' (which read
      // nothing) and what is measured is the server.
      const at = now();
      const type = message_type(d);
      if (type === 'joined') { joined++; last = at; }
      if (type === 'lobby') ws.lobby_bytes = d.length;
      ws.inbox.push({ type, at });
    });
  }
  while (joined < count && now() - t0 < 120000) await sleep(5);
  // Every phone beats every 4 s, each on its own phase as real phones do
  // (their timers start when they join), not all in the same millisecond.
  beat = setInterval(() => {
    const at = now();
    for (const ws of sockets) {
      ws.phase ??= Math.random() * BEAT_MS;
      const due = Math.floor((at - t0 - ws.phase) / BEAT_MS);
      if (due > (ws.beats ?? -1) && ws.readyState === 1) { ws.beats = due; ws.send('{"type":"beat"}'); }
    }
  }, 50);
  return { joined: { joined, last } };
}

async function clients({ port, count }) {
  const opened = [];
  for (let i = 0; i < count; i++) {
    const ws = watch(open(`ws://127.0.0.1:${port}`));
    ws.on('message', () => ws.inbox.push({ type: 'payload', at: now() }));
    opened.push(new Promise((res) => { ws.once('open', () => res(now())); ws.once('close', () => res(0)); }));
  }
  const at = await Promise.all(opened);
  return { connected: { open: at.filter(Boolean).length, last: Math.max(...at) } };
}

const has = (ws, type) => ws.inbox.some((m) => m.type === type);

serve({
  phones,
  clients,
  reset: () => { for (const ws of sockets) ws.inbox = []; return { reset: true }; },
  wait: async ({ type, until }) => {
    while (now() < until && sockets.some((ws) => ws.readyState === 1 && !has(ws, type))) await sleep(10);
    return { waited: true };
  },
  collect: ({ type }) => ({
    collected: {
      at: sockets.map((ws) => ws.inbox.find((m) => m.type === type)?.at ?? null),
      lobby_bytes: Math.max(0, ...sockets.map((ws) => ws.lobby_bytes || 0)),
      cpu_ms: cpu_self(),
    },
  }),
  answer: () => {
    let n = 0;
    for (const ws of sockets) if (ws.readyState === 1) { ws.send(JSON.stringify({ type: 'answer', choice: 0 })); n++; }
    return { answered: n };
  },
  stop: () => {
    closing = true;
    clearInterval(beat);
    for (const ws of sockets) ws.terminate();
    setTimeout(() => process.exit(0), 100);
    return { stopped: { cpu_ms: cpu_self(), dropped } };
  },
});
