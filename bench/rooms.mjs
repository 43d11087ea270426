// One of the load tool's worker processes for the many-rooms run: it opens
// its share of the rooms (a host and the phones of each), and on the word
// plays one question in each, each room's start at its own moment within the
// spread, then reports what every screen received. Several run at once so
// that the generator, not the server, is never what is measured.
//
// Driven by load.mjs over the IPC channel:
//   {cmd: 'open', port, rooms, per_room}  ->  {ready: {rooms, phones, joined}}
//   {cmd: 'play', spread}                 ->  {played: {...samples}}
import { ONE_QUESTION, cpu_self, message_type, now, open, serve, sleep } from './common.mjs';

const rooms = [];
let dropped = 0;
let closing = false;

function watch(ws, inbox) {
  ws.on('message', (d) => {
    const at = now();
    const type = message_type(d);
    inbox.push({ type, at });
    if (type === 'question') ws.send('{"type":"answer","choice":0}');
  });
  ws.on('close', () => { if (!closing) dropped++; });
}

const opened = (ws) => new Promise((res) => {
  if (ws.readyState === 1) return res(true);
  ws.once('open', () => res(true));
  ws.once('close', () => res(false));
});

async function open_room(base, per_room) {
  const host = open(`${base}/ws/host`);
  const room = { host, host_inbox: [], phones: [], code: null };
  host.on('message', (d) => {
    const at = now();
    const text = String(d);
    const type = message_type(text);
    if (type === 'welcome') room.code = JSON.parse(text).code;
    room.host_inbox.push({ type, at });
  });
  host.on('close', () => { if (!closing) dropped++; });
  if (!(await opened(host))) return room;
  host.send(JSON.stringify({ type: 'hello' }));
  const t0 = now();
  while (!room.code && now() - t0 < 30000) await sleep(5);
  host.send(JSON.stringify({ type: 'settings', settings: ONE_QUESTION }));
  for (let i = 0; i < per_room; i++) {
    const ws = open(`${base}/ws/play`);
    const phone = { ws, inbox: [] };
    watch(ws, phone.inbox);
    ws.once('open', () => ws.send(JSON.stringify({ type: 'join', code: room.code, name: `P${i}` })));
    room.phones.push(phone);
  }
  await Promise.all(room.phones.map((p) => opened(p.ws)));
  return room;
}

async function open_all(port, count, per_room) {
  const base = `ws://127.0.0.1:${port}`;
  // A few rooms at a time: tens of thousands of connects at once would
  // overflow the listening socket's queue and measure the kernel's retries.
  const BATCH = 25;
  for (let i = 0; i < count; i += BATCH) {
    const batch = [];
    for (let k = i; k < Math.min(count, i + BATCH); k++) batch.push(open_room(base, per_room));
    rooms.push(...(await Promise.all(batch)));
  }
  const t0 = now();
  const joined = () => rooms.reduce((n, r) => n + r.phones.filter((p) => p.inbox.some((m) => m.type === 'joined')).length, 0);
  while (joined() < count * per_room && now() - t0 < 60000) await sleep(50);
  return { rooms: rooms.filter((r) => r.code).length, phones: count * per_room, joined: joined() };
}

async function play(spread) {
  for (const r of rooms) { r.host_inbox.length = 0; for (const p of r.phones) p.inbox.length = 0; }
  for (const r of rooms) setTimeout(() => r.host.readyState === 1 && r.host.send('{"type":"start"}'), Math.random() * spread);
  const everyone_has = (type) => rooms.every((r) => r.phones.every((p) => p.ws.readyState !== 1 || p.inbox.some((m) => m.type === type)));
  const t0 = now();
  while (!everyone_has('reveal') && now() - t0 < spread + 60000) await sleep(50);
  await sleep(500);
  // Per room, from the first screen that received the message to each phone.
  const fan = (type) => {
    const lat = [];
    let missing = 0;
    for (const r of rooms) {
      const got = r.phones.map((p) => p.inbox.find((m) => m.type === type)?.at);
      const host_at = r.host_inbox.find((m) => m.type === type)?.at;
      const seen = got.filter((x) => x !== undefined);
      missing += got.length - seen.length;
      if (!seen.length) continue;
      const first = Math.min(...seen, host_at ?? Infinity);
      for (const at of seen) lat.push(at - first);
    }
    return { lat, missing };
  };
  return { question: fan('question'), reveal: fan('reveal'), dropped };
}

serve({
  open: async (m) => ({ ready: await open_all(m.port, m.rooms, m.per_room) }),
  play: async (m) => ({ played: await play(m.spread) }),
  stop: () => {
    closing = true;
    for (const r of rooms) { r.host.terminate(); for (const p of r.phones) p.ws.terminate(); }
    setTimeout(() => process.exit(0), 100);
    return { stopped: { cpu_ms: cpu_self() } };
  },
});
