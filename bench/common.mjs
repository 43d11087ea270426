// What the load tool's processes share: timing, starting a program pinned to
// a core, the generator's worker processes, reading a process's memory and
// CPU, the HTTP probe, sockets.
import { fork, spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import { performance } from 'node:perf_hooks';
import WebSocket from 'ws';

/** A game with one trivia question and nothing else, for measuring its phases. */
export const ONE_QUESTION = {
  intro_titles: false, num_questions: 1, bonus_fillin: false, bonus_wager: false, bonus_number: false,
  bonus_reveal: false, bonus_binary: false, bonus_oddone: false, bonus_wipeout: false, bonus_lie: false,
  bonus_draw: false, bonus_race: false, bonus_potato: false, bonus_music: false, bonus_guesswho: false,
};

/** Milliseconds on one clock for every process of this machine: the wall clock
 * at the process's start plus its monotonic time since, so that a time taken
 * in a worker can be set against one taken in the tool itself. */
export const now = () => performance.timeOrigin + performance.now();
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const pct = (xs, p) => { if (!xs.length) return NaN; const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))]; };
export const stats = (xs) => ({ p50: pct(xs, 50), p99: pct(xs, 99), max: xs.length ? Math.max(...xs) : NaN, n: xs.length });

export function start(cmd, argv, opts, core) {
  return new Promise((resolve, reject) => {
    const child = spawn('taskset', ['-c', core, cmd, ...argv], { stdio: ['ignore', 'pipe', 'pipe'], ...opts });
    let out = '', ready = false;
    const waiting = [];
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start`)), 20000);
    // The load server answers SIGUSR1 with its longest loop step since the
    // last ask: "steps N max_ms X over_50ms K".
    const steps = () => new Promise((res) => { waiting.push(res); child.kill('SIGUSR1'); });
    child.stdout.on('data', (c) => {
      out += c;
      let nl;
      while ((nl = out.indexOf('\n')) >= 0) {
        const line = out.slice(0, nl);
        out = out.slice(nl + 1);
        const m = line.match(/listening (?:on http:\/\/127\.0\.0\.1:)?(\d+)/);
        if (m && !ready) { ready = true; clearTimeout(timer); resolve({ child, port: Number(m[1]), steps }); }
        const st = line.match(/^steps (\d+) max_ms ([\d.]+) over_50ms (\d+)/);
        if (st && waiting.length) waiting.shift()({ count: Number(st[1]), max: Number(st[2]), over: Number(st[3]) });
      }
    });
    child.stderr.on('data', () => {});
    child.on('exit', (code) => { clearTimeout(timer); if (!ready) reject(new Error(`${cmd} exited (${code})`)); });
  });
}

/** Keep a process (every thread of it) off the server's core, so that the
 * generator never takes CPU time from what it measures. */
export function keep_off(pid, core) {
  const others = os.cpus().map((_, i) => i).filter((i) => String(i) !== String(core));
  if (others.length) spawnSync('taskset', ['-a', '-pc', others.join(','), String(pid)], { stdio: 'ignore' });
}

/** COUNT generator processes running SCRIPT, each kept off the server's core. */
export function fork_workers(script, count, core) {
  const workers = [];
  for (let i = 0; i < count; i++) {
    const w = fork(script, [], { stdio: ['ignore', 'ignore', 'inherit', 'ipc'] });
    keep_off(w.pid, core);
    workers.push(w);
  }
  return workers;
}

/** Send a worker a command; resolves with the field KEY of its answer. */
export const ask = (w, msg, key) => new Promise((res, rej) => {
  const on = (m) => {
    if (m.error) { w.off('message', on); rej(new Error(m.error)); }
    if (m[key] !== undefined) { w.off('message', on); res(m[key]); }
  };
  w.on('message', on);
  w.send(msg);
});

/** The same command to every worker (MSG may be a function of the worker's number). */
export const ask_all = (workers, msg, key) => Promise.all(workers.map((w, i) => ask(w, typeof msg === 'function' ? msg(i) : msg, key)));

/** In a worker: answer the tool's commands, each handler returning the answer
 * to send. Every worker also answers "clock" with its time and "cpu" with its
 * CPU time so far. */
export function serve(handlers) {
  const all = { clock: () => ({ clock: now() }), cpu: () => ({ cpu: cpu_self() }), ...handlers };
  process.on('message', async (m) => {
    try {
      const h = all[m.cmd];
      if (h) process.send(await h(m));
    } catch (e) {
      process.send({ error: String((e && e.stack) || e) });
    }
  });
}

/** The largest difference between a worker's clock and this process's, in ms:
 * the best of several round trips, each worker's time set against the middle
 * of its round trip, plus half that round trip (the most it can be off). */
export async function clock_skew(workers) {
  let worst = 0;
  for (const w of workers) {
    let best = Infinity;
    for (let k = 0; k < 20; k++) {
      const t0 = now();
      const theirs = await ask(w, { cmd: 'clock' }, 'clock');
      const t1 = now();
      const bound = Math.abs(theirs - (t0 + t1) / 2) + (t1 - t0) / 2;
      best = Math.min(best, bound);
    }
    worst = Math.max(worst, best);
  }
  return worst;
}

/** This process's user + system CPU time in ms. */
export const cpu_self = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1000; };

export const rss_kib = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
export const cpu_ms = (pid) => { const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' '); return (Number(f[11]) + Number(f[12])) * 10; };

/** A small HTTP request every 25 ms; the slowest reply is the longest the loop was busy. */
export function stall_probe(port, pathname) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  let worst = 0, running = true;
  (async () => {
    while (running) {
      const t = now();
      await new Promise((r) => { const q = http.get({ host: '127.0.0.1', port, path: pathname, agent }, (res) => { res.resume(); res.on('end', r); }); q.on('error', r); });
      worst = Math.max(worst, now() - t);
      await sleep(25);
    }
  })();
  return { reset() { worst = 0; }, get worst() { return worst; }, stop() { running = false; agent.destroy(); } };
}

export function open(url) {
  const ws = new WebSocket(url, { perMessageDeflate: false, headers: { Origin: url.replace(/^ws/, 'http').replace(/\/ws\/.*/, '') } });
  ws.dropped = false;
  ws.on('error', () => {});
  return ws;
}


/** The `type` of a server message, which the server always writes first. */
export function message_type(data) {
  const head = String(data.subarray ? data.subarray(0, 64) : data).match(/^\{"type":"([a-z_]+)"/);
  if (head) return head[1];
  try { return JSON.parse(String(data)).type; } catch { return undefined; }
}
