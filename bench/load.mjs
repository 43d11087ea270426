// Load tool: starts the real game server pinned to one core, fills one room
// with N scripted phones and a host, and measures a join storm, memory per
// phone, the delivery of a lobby change, of a question, its reveal and the
// game over,
// the slowest reply to a small HTTP request made every 25 ms while all this
// runs (the longest the event loop was busy), and dropped connections. The
// same phones then connect to a bare `ws` broadcast server (bench/peer.mjs)
// receiving payloads of the same size, for the ratios. The server also times
// every handler of its loop, and the longest one of each phase is reported.
//
//   node bench/load.mjs [--build DIR] [--phones 100,1000] [--core 1]
//   node bench/load.mjs --rooms 2000 --per-room 8 [--workers 4] [--spread 4000]
//
// With --rooms, many small rooms play one question each instead (see rooms.mjs).
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { ONE_QUESTION, ask_all, clock_skew, cpu_ms, fork_workers, keep_off, now, open, rss_kib, sleep, start, stall_probe, stats } from './common.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '..');
const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(`--${name}`); return i >= 0 ? args[i + 1] : def; };
const BUILD = path.resolve(ROOT, opt('build', 'build'));
const SIZES = opt('phones', '100,1000').split(',').map(Number);
const CORE = opt('core', '1');
const LOBBY_WINDOW_MS = 200;
const ROOMS = Number(opt('rooms', '0'));
const PER_ROOM = Number(opt('per-room', '8'));
const WORKERS = Number(opt('workers', '4'));
const SPREAD_MS = Number(opt('spread', '4000'));
keep_off(process.pid, CORE);

// After a run against the real server: the probe, the workers and the server
// stopped, and the server's scratch home removed once it has let go of it.
async function shut_down(child, workers, probe, home) {
  probe.stop();
  for (const w of workers) w.kill();
  child.kill('SIGTERM');
  await sleep(200);
  rmSync(home, { recursive: true, force: true });
}

// The one room's phones (or the peer's clients), split evenly over the workers.
const share = (n, count, i) => Math.floor(n / count) + (i < n % count ? 1 : 0);
const first_of = (n, count, i) => { let k = 0; for (let j = 0; j < i; j++) k += share(n, count, j); return k; };
const arrivals = (got) => got.flatMap((g) => g.at);

// The generator's workers for one run: forked, their clocks checked against
// this process's, and their CPU time read when they stop.
async function generator(n) {
  const workers = fork_workers(path.join(HERE, 'phones.mjs'), Math.max(1, Math.min(WORKERS, n)), CORE);
  return { workers, skew: await clock_skew(workers) };
}
const stop_all = async (workers) => {
  const stopped = await ask_all(workers, { cmd: 'stop' }, 'stopped');
  return { cpu: stopped.map((x) => x.cpu_ms), dropped: stopped.reduce((k, x) => k + x.dropped, 0) };
};

async function ploverly(n) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'ploverly-load-'));
  // The room is let grow to the N phones the run joins, through the server's own setting.
  const { child, port, steps } = await start(path.join(BUILD, 'bench/ploverly-load-server'), ['--home', home, '--max-players', String(Math.max(n, 1))], { cwd: ROOT, env: { ...process.env, HOME: home } }, CORE);
  const pid = child.pid;
  const probe = stall_probe(port, '/play');
  const r = { phones: n, steps: {} };
  const { workers, skew } = await generator(n);
  r.skew = skew;
  try {
    await sleep(300);
    const rss0 = rss_kib(pid);
    const host = open(`ws://127.0.0.1:${port}/ws/host`);
    const host_msgs = [];
    host.on('message', (d) => { const at = now(); const m = JSON.parse(String(d)); m.at = at; host_msgs.push(m); });
    await new Promise((res) => host.on('open', res));
    host.send(JSON.stringify({ type: 'hello' }));
    let code;
    while (!(code = host_msgs.find((m) => m.type === 'welcome')?.code)) await sleep(10);
    host.send(JSON.stringify({ type: 'settings', settings: ONE_QUESTION }));

    // Join storm: every phone connects and joins at once, each worker its share.
    await sleep(200);
    await steps();
    const t0 = now();
    probe.reset();
    const joins = await ask_all(workers, (i) => ({ cmd: 'phones', port, code, from: first_of(n, workers.length, i), count: share(n, workers.length, i), t0 }), 'joined');
    const joined = joins.reduce((k, x) => k + x.joined, 0);
    r.join_ms = joined === n ? Math.max(...joins.map((x) => x.last)) - t0 : now() - t0;
    r.join_stall = probe.worst;
    await sleep(1500);  // the last lobby pushes settle
    r.rss_per_phone_kib = (rss_kib(pid) - rss0) / n;
    r.steps.join = await steps();

    // Lobby change: the host changes a setting; time to each phone's lobby.
    const lobby = [];
    const asked = [];
    probe.reset();
    const cpu0 = cpu_ms(pid);
    const gen0 = await ask_all(workers, { cmd: 'cpu' }, 'cpu');
    let gen1 = gen0;
    r.lobby_bytes = 0;
    for (let k = 0; k < 5; k++) {
      await ask_all(workers, { cmd: 'reset' }, 'reset');
      host_msgs.length = 0;
      const t = now();
      host.send(JSON.stringify({ type: 'settings', settings: { team_mode: k % 2 === 0 } }));
      await sleep(Math.max(1000, n * 2));
      // From the request, and from the end of the 200 ms coalescing window
      // (the game's choice, not delivery) for the comparison with the peer.
      const got = await ask_all(workers, { cmd: 'collect', type: 'lobby' }, 'collected');
      for (const at of arrivals(got)) {
        if (at === null) continue;
        asked.push(at - t);
        lobby.push(at - t - LOBBY_WINDOW_MS);
      }
      r.lobby_bytes = Math.max(r.lobby_bytes, ...got.map((g) => g.lobby_bytes));
      gen1 = got.map((g) => g.cpu_ms);
    }
    r.lobby_asked = stats(asked);
    r.lobby = stats(lobby);
    r.lobby_cpu_ms = (cpu_ms(pid) - cpu0) / 5;
    r.lobby_gen_cpu = gen1.map((c, i) => c - gen0[i]);
    r.lobby_stall = probe.worst;
    r.steps.lobby = await steps();

    // A question and its reveal: from the host's copy to each phone's.
    probe.reset();
    await ask_all(workers, { cmd: 'reset' }, 'reset');
    host_msgs.length = 0;
    host.send(JSON.stringify({ type: 'start' }));
    const deadline = now() + 60000;
    const all_have = (type) => ask_all(workers, { cmd: 'wait', type, until: deadline }, 'waited');
    let hq, hr;
    while (now() < deadline && !(hq = host_msgs.find((m) => m.type === 'question'))) await sleep(10);
    await all_have('question');
    r.steps.question = await steps();
    // Everyone answers at once; the last answer closes the question.
    await ask_all(workers, { cmd: 'answer' }, 'answered');
    while (now() < deadline && !(hr = host_msgs.find((m) => m.type === 'reveal'))) await sleep(10);
    await all_have('reveal');
    r.steps.reveal = await steps();
    // Straight on to the end of the game (one question is the whole game).
    host.send(JSON.stringify({ type: 'next' }));
    let ho;
    while (now() < deadline && !(ho = host_msgs.find((m) => m.type === 'game_over'))) await sleep(10);
    await all_have('game_over');
    r.steps.over = await steps();
    await sleep(500);
    // From the first screen to see it (the host or a phone): the host's copy
    // is read by another process than the phones', so it is not always first.
    const fan = async (hm, type) => {
      const got = arrivals(await ask_all(workers, { cmd: 'collect', type }, 'collected')).filter((at) => at !== null);
      const first = Math.min(hm.at, ...got);
      return got.map((at) => at - first);
    };
    r.question = hq ? stats(await fan(hq, 'question')) : null;
    r.reveal = hr ? stats(await fan(hr, 'reveal')) : null;
    r.over = ho ? stats(await fan(ho, 'game_over')) : null;
    r.game_stall = probe.worst;
    const { cpu, dropped } = await stop_all(workers);
    r.gen_cpu = cpu;
    r.dropped = dropped;
    host.terminate();
  } finally {
    await shut_down(child, workers, probe, home);
  }
  return r;
}

// The same number of clients, from the same workers' arrangement, on a bare
// broadcast server; one more socket (this process's, like the game's host)
// asks for each broadcast.
async function peer(n, bytes) {
  const { child, port } = await start(process.execPath, [path.join(HERE, 'peer.mjs')], { cwd: ROOT }, CORE);
  const { workers, skew } = await generator(n);
  try {
    const asker = open(`ws://127.0.0.1:${port}`);
    await new Promise((res) => asker.on('open', res));
    const rss0 = rss_kib(child.pid);
    const t0 = now();
    const conns = await ask_all(workers, (i) => ({ cmd: 'clients', port, count: share(n, workers.length, i) }), 'connected');
    const join_ms = Math.max(...conns.map((x) => x.last)) - t0;
    await sleep(500);
    const rss_per_phone_kib = (rss_kib(child.pid) - rss0) / n;
    const lat = [];
    const gen0 = await ask_all(workers, { cmd: 'cpu' }, 'cpu');
    let gen1 = gen0;
    for (let k = 0; k < 5; k++) {
      await ask_all(workers, { cmd: 'reset' }, 'reset');
      const t = now();
      asker.send(JSON.stringify({ bytes }));
      await sleep(Math.max(500, n));
      const got = await ask_all(workers, { cmd: 'collect', type: 'payload' }, 'collected');
      for (const at of arrivals(got)) if (at !== null) lat.push(at - t);
      gen1 = got.map((g) => g.cpu_ms);
    }
    const fan_gen_cpu = gen1.map((c, i) => c - gen0[i]);
    const { cpu } = await stop_all(workers);
    asker.terminate();
    return { join_ms, rss_per_phone_kib, fan: stats(lat), skew, gen_cpu: cpu, fan_gen_cpu };
  } finally {
    for (const w of workers) w.kill();
    child.kill('SIGTERM');
  }
}

// Many small rooms on one server: ROOMS rooms of PER_ROOM phones, spread
// over WORKERS generator processes, each room playing one question with its
// start at its own moment within SPREAD_MS.
async function many_rooms() {
  const home = mkdtempSync(path.join(os.tmpdir(), 'ploverly-load-'));
  const { child, port, steps } = await start(path.join(BUILD, 'bench/ploverly-load-server'), ['--home', home, '--max-players', String(Math.max(PER_ROOM, 1))], { cwd: ROOT, env: { ...process.env, HOME: home } }, CORE);
  const pid = child.pid;
  const probe = stall_probe(port, '/play');
  let workers = [];
  const r = { rooms: ROOMS, per_room: PER_ROOM };
  try {
    await sleep(300);
    const rss0 = rss_kib(pid);
    workers = fork_workers(path.join(HERE, 'rooms.mjs'), WORKERS, CORE);
    const t0 = now();
    const ready = await ask_all(workers, (i) => ({ cmd: 'open', port, rooms: share(ROOMS, WORKERS, i), per_room: PER_ROOM }), 'ready');
    r.join_ms = now() - t0;
    r.opened = ready.reduce((n, x) => n + x.rooms, 0);
    r.joined = ready.reduce((n, x) => n + x.joined, 0);
    await sleep(1500);
    r.rss_per_phone_kib = (rss_kib(pid) - rss0) / (ROOMS * (PER_ROOM + 1));
    r.steps_join = await steps();
    probe.reset();
    const cpu0 = cpu_ms(pid);
    const t1 = now();
    const played = await ask_all(workers, { cmd: 'play', spread: SPREAD_MS }, 'played');
    r.play_ms = now() - t1;
    r.cpu_ms = cpu_ms(pid) - cpu0;
    r.steps_game = await steps();
    r.game_stall = probe.worst;
    const all = (k) => played.flatMap((p) => p[k].lat);
    r.question = stats(all('question'));
    r.reveal = stats(all('reveal'));
    r.q_missing = played.reduce((n, p) => n + p.question.missing, 0);
    r.r_missing = played.reduce((n, p) => n + p.reveal.missing, 0);
    r.dropped = played.reduce((n, p) => n + p.dropped, 0);
    const stopped = await ask_all(workers, { cmd: 'stop' }, 'stopped');
    r.gen_cpu_ms = stopped.reduce((n, x) => n + x.cpu_ms, 0);
  } finally {
    await shut_down(child, workers, probe, home);
  }
  return r;
}

const f = (x) => (x === undefined || x === null || Number.isNaN(x) ? '—' : x >= 100 ? x.toFixed(0) : x.toFixed(1));
const ratio = (a, b) => (a && b ? `${(a / b).toFixed(2)}×` : '—');
if (ROOMS > 0) {
  const r = await many_rooms();
  const fq = (x) => `${f(x.p50)} / ${f(x.p99)} / ${f(x.max)}`;
  console.log(`server pinned to core ${CORE}; ${WORKERS} generator processes; times in ms; each room's start at its own moment within ${SPREAD_MS} ms\n`);
  console.log('| rooms × phones | joined | join (all rooms) | RSS/screen KiB | question p50 / p99 / max | reveal p50 / p99 / max | phones without the question / the reveal | server CPU over the game | longest loop step (CPU): join / game | steps over 50 ms | slowest HTTP reply (game) | dropped |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|---|');
  console.log(`| ${r.rooms} × ${r.per_room} | ${r.joined} | ${f(r.join_ms)} | ${f(r.rss_per_phone_kib)} | ${fq(r.question)} | ${fq(r.reveal)} | ${r.q_missing} / ${r.r_missing} | ${f(r.cpu_ms)} over ${f(r.play_ms)} | ${f(r.steps_join.max)} / ${f(r.steps_game.max)} | ${r.steps_join.over + r.steps_game.over} | ${f(r.game_stall)} | ${r.dropped} |`);
  console.log(`\nload generator CPU: ${f(r.gen_cpu_ms)} ms in the workers over the run`);
  process.exit(0);
}

const cpu_start = process.cpuUsage();
const rows = [];
for (const n of SIZES) {
  const s = await ploverly(n);
  const p = await peer(n, s.lobby_bytes);
  rows.push({ s, p });
  console.error(`${n} phones measured`);
}
const gen = process.cpuUsage(cpu_start);
console.log(`server pinned to core ${CORE}; phones driven by ${WORKERS} generator processes on the other cores; times in ms; "peer" is a bare ws broadcast of the same payload size\n`);
console.log('| phones | join storm (peer) | RSS/phone KiB (peer) | lobby bytes | lobby push after the window p50 / p99 / max (peer p99, ratio) | lobby from the request p99 | server CPU per lobby push | question p50 / p99 / max (ratio to peer p99) | reveal p50 / p99 / max (ratio) | game over p50 / p99 / max (ratio) | dropped |');
console.log('|---|---|---|---|---|---|---|---|---|---|---|');
const fan3 = (x, p) => (x ? `${f(x.p50)} / ${f(x.p99)} / ${f(x.max)} (${ratio(x.p99, p.fan.p99)})` : '—');
for (const { s, p } of rows) {
  console.log(`| ${s.phones} | ${f(s.join_ms)} (${f(p.join_ms)}) | ${f(s.rss_per_phone_kib)} (${f(p.rss_per_phone_kib)}) | ${s.lobby_bytes} | ${f(s.lobby.p50)} / ${f(s.lobby.p99)} / ${f(s.lobby.max)} (${f(p.fan.p99)}, ${ratio(s.lobby.p99, p.fan.p99)}) | ${f(s.lobby_asked.p99)} | ${f(s.lobby_cpu_ms)} | ${fan3(s.question, p)} | ${fan3(s.reveal, p)} | ${fan3(s.over, p)} | ${s.dropped} |`);
}
console.log('\n| phones | longest loop step (CPU): join / lobby / question / reveal / game over | steps over 50 ms | slowest HTTP reply: join / lobby / game |');
console.log('|---|---|---|---|');
const st = (x) => (x ? f(x.max) : '—');
for (const { s } of rows) {
  const all = Object.values(s.steps);
  console.log(`| ${s.phones} | ${st(s.steps.join)} / ${st(s.steps.lobby)} / ${st(s.steps.question)} / ${st(s.steps.reveal)} / ${st(s.steps.over)} | ${all.reduce((a, x) => a + x.over, 0)} | ${f(s.join_stall)} / ${f(s.lobby_stall)} / ${f(s.game_stall)} |`);
}
// The generator's own CPU, so that a run in which it, not the server, was the
// limit shows: this process (the host, the probe), then each worker over the
// whole run and over the five lobby changes (the peer's: its five broadcasts).
const ms = (xs) => xs.map((x) => x.toFixed(0)).join(' / ');
console.log(`\nload generator CPU, ms: this process ${((gen.user + gen.system) / 1000).toFixed(0)} over the run`);
for (const { s, p } of rows) {
  console.log(`${s.phones} phones: workers ${ms(s.gen_cpu)} over the run, ${ms(s.lobby_gen_cpu)} over the lobby changes; peer's workers ${ms(p.gen_cpu)}, ${ms(p.fan_gen_cpu)} over its broadcasts; clocks within ${s.skew.toFixed(2)} / ${p.skew.toFixed(2)} ms`);
}
