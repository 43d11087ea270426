// Another web page open in the same browser (here: a page served from another port of this
// machine) must not be able to drive the game server: no socket of its own to the server, no
// folder opened on the desktop. The server's own pages, in the same browser, still can.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { launch, open_page, BASE_URL, TV } from './helpers.mjs';

const HOME = process.env.PLOVERLY_HOME ?? '';
const OPENER_LOG = path.join(HOME, 'folder-opener.log');
const WS_BASE = BASE_URL.replace(/^http/, 'ws');

let browser;
let other;        // the other site's server
let other_url;

/** What the other page does: open the host socket, and ask for the folder as a picture. */
function attack_page() {
  return `<!doctype html><html><head><title>Free prizes</title></head><body>
<img id="pic" alt="" src="${BASE_URL}/api/open-content">
<script>
  window.socket_result = new Promise((resolve) => {
    const ws = new WebSocket('${WS_BASE}/ws/host');
    ws.onopen = () => { ws.send(JSON.stringify({ type: 'hello' })); };
    ws.onmessage = (e) => resolve('message: ' + e.data);
    ws.onclose = () => resolve('closed');
    setTimeout(() => resolve('timeout'), 5000);
  });
  window.fetch_done = fetch('${BASE_URL}/api/open-content', { mode: 'no-cors' }).then(() => 'done', () => 'failed');
</script></body></html>`;
}

before(async () => {
  browser = await launch();
  other = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(attack_page());
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  other_url = `http://127.0.0.1:${other.address().port}/`;
});
after(async () => {
  await browser?.close();
  await new Promise((resolve) => other?.close(resolve) ?? resolve());
});

function opener_calls() {
  return existsSync(OPENER_LOG) ? readFileSync(OPENER_LOG, 'utf8').split('\n').filter(Boolean).length : 0;
}

test('a page from another origin gets no host socket and opens no folder', async () => {
  assert.ok(HOME, 'PLOVERLY_HOME is set by run.mjs');
  const before_calls = opener_calls();
  const { page, context } = await open_page(browser, TV);
  await page.goto(other_url);
  const outcome = await page.evaluate(() => window.socket_result);
  assert.equal(outcome, 'closed', 'the server refused the socket before any welcome');
  await page.evaluate(() => window.fetch_done);
  await page.waitForFunction(() => document.getElementById('pic').complete);
  assert.equal(opener_calls(), before_calls, 'no folder opener was started');
  await context.close();
});

test('the server\'s own page in the same browser still opens its socket and the folder', async () => {
  const before_calls = opener_calls();
  const { page, context } = await open_page(browser, TV);
  await page.goto('/play');
  const welcome = await page.evaluate((ws_base) => new Promise((resolve) => {
    const ws = new WebSocket(`${ws_base}/ws/host`);
    ws.onopen = () => ws.send(JSON.stringify({ type: 'hello' }));
    ws.onmessage = (e) => { resolve(JSON.parse(e.data)); ws.close(); };
    ws.onclose = () => resolve(null);
  }), WS_BASE);
  assert.equal(welcome?.type, 'welcome');
  const answer = await page.evaluate(async () => (await fetch('/api/open-content')).json());
  assert.equal(answer.ok, true);
  for (let i = 0; i < 50 && opener_calls() === before_calls; i += 1) await new Promise((r) => setTimeout(r, 100));
  assert.equal(opener_calls(), before_calls + 1, 'the folder opener ran once');
  await context.close();
});
