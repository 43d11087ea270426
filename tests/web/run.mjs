// Runs the browser tests: for each test file a fresh server (its own temporary home folder, so
// rooms left by one file never meet the next), then `node --test` on the file. Exits non-zero
// when any file fails; the server is stopped in every case.
//
//   node tests/web/run.mjs <build-folder> [test-file-filter]
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, '../..');
const START_TIMEOUT_MS = 30000;

const build = process.argv[2];
const filter = process.argv[3] ?? '';
if (!build) {
  console.error('usage: node tests/web/run.mjs <build-folder> [filter]');
  process.exit(2);
}
const binary = path.resolve(ROOT, build, 'tests/net/ploverly-test-server');
if (!existsSync(binary)) {
  console.error(`test server not found: ${binary} (build the ploverly-test-server target first)`);
  process.exit(2);
}

/** @type {Set<import('node:child_process').ChildProcess>} */
const servers = new Set();
function stop_all() {
  for (const child of servers) if (child.exitCode === null) child.kill('SIGKILL');
}
process.on('exit', stop_all);
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => { stop_all(); process.exit(130); });

/** Starts the server and resolves with its address once it prints "listening on ...". */
function start_server(home) {
  return new Promise((resolve, reject) => {
    // A stand-in folder opener comes first on PATH: no window ever opens on the desktop.
    const PATH = `${path.join(HERE, 'bin')}${path.delimiter}${process.env.PATH ?? ''}`;
    const child = spawn(binary, ['--port', '0', '--home', home], {
      cwd: ROOT, env: { ...process.env, HOME: home, PATH }, stdio: ['ignore', 'pipe', 'pipe'],
    });
    servers.add(child);
    let out = '';
    let log = '';
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`server did not start within ${START_TIMEOUT_MS} ms:\n${log}`)); }, START_TIMEOUT_MS);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      log += chunk;
      const m = out.match(/listening on (https?:\/\/[^\s]+)/);
      if (m) { clearTimeout(timer); resolve({ child, url: m[1].replace(/\/$/, ''), log: () => log }); out = ''; }
    });
    child.stderr.on('data', (chunk) => { log += chunk; });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`server exited (${code}) before listening:\n${log}`)); });
  });
}

function stop_server(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) { servers.delete(child); resolve(); return; }
    const kill = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => { clearTimeout(kill); servers.delete(child); resolve(); });
    child.kill('SIGTERM');
  });
}

function run_file(file, url, home) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test', '--test-reporter=spec', file], {
      cwd: ROOT, env: { ...process.env, PLOVERLY_URL: url, PLOVERLY_HOME: home }, stdio: 'inherit',
    });
    child.on('exit', (code) => resolve(code ?? 1));
  });
}

const files = readdirSync(HERE).filter((f) => f.endsWith('.test.mjs') && f.includes(filter)).sort();

/** Runs one file against a fresh server; true when it passed. */
async function run_one(name) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'ploverly-web-'));
  let server = null;
  try {
    server = await start_server(home);
    console.log(`\n# ${name} against ${server.url}`);
    const code = await run_file(path.join(HERE, name), server.url, home);
    if (code !== 0) console.log(`# ${name} FAILED; server output:\n${server.log().split('\n').slice(-60).join('\n')}`);
    return code === 0;
  } catch (err) {
    console.error(`# ${name}: ${err.message}`);
    return false;
  } finally {
    if (server) await stop_server(server.child);
    rmSync(home, { recursive: true, force: true });
  }
}

// A file that fails is run once more on a fresh server: a real browser on a
// loaded machine now and then misses a timing, and one miss should not hide
// the rest of the run. Both tries are printed, and a file that passes only on
// its second try is named at the end.
let failed = 0;
const second_try = [];
for (const name of files) {
  if (await run_one(name)) continue;
  console.log(`# ${name} failed; running it once more on a fresh server`);
  if (await run_one(name)) second_try.push(name);
  else failed += 1;
}
if (second_try.length) console.log(`\n# passed only on a second try: ${second_try.join(', ')}`);
console.log(`\n# browser test files: ${files.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
