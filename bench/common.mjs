// What the load tool's processes share: timing, starting a program pinned to
// a core, reading a process's memory and CPU, the HTTP probe, sockets.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import WebSocket from 'ws';

/** A game with one trivia question and nothing else, for measuring its phases. */
export const ONE_QUESTION = {
  intro_titles: false, num_questions: 1, bonus_fillin: false, bonus_wager: false, bonus_number: false,
  bonus_reveal: false, bonus_binary: false, bonus_oddone: false, bonus_wipeout: false, bonus_lie: false,
  bonus_draw: false, bonus_race: false, bonus_potato: false, bonus_music: false, bonus_guesswho: false,
};

export const now = () => Number(process.hrtime.bigint()) / 1e6;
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
