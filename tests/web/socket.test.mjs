// The shared socket module in simulated time: the page's clock is Playwright's fake clock and
// the server is a scripted WebSocket route, so silences of 12 seconds and the backoff table run
// without waiting.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_page, TV, PHONE } from './helpers.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

/**
 * Opens `url` with a fake clock and a scripted server on `ws_path`. Every connection is recorded
 * with the messages it received from the page.
 */
async function scripted(url, ws_path, options, on_connect = () => {}, on_message = () => {}) {
  const { page, context, errors } = await open_page(browser, options);
  const conns = [];
  await page.clock.install({ time: new Date('2030-01-01T12:00:00Z') });
  await page.routeWebSocket(new RegExp(`${ws_path}$`), (ws) => {
    const conn = { ws, received: [], open: true };
    conns.push(conn);
    ws.onMessage((raw) => {
      const m = JSON.parse(String(raw));
      conn.received.push(m);
      on_message(conn, m);
    });
    ws.onClose(() => { conn.open = false; });
    on_connect(conn, conns.length);
  });
  await page.goto(url);
  return { page, context, errors, conns };
}

/** Waits (in real time) until `check` holds; the page's own timers stay frozen meanwhile. */
async function until(check, what, ms = 3000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 10));
  }
}

const hb = (ms) => JSON.stringify({ type: 'hb', t: 1, ms });

test('heartbeat silence: a link with hb every 4 s stays; 12 s of silence reconnects and resumes', async () => {
  const { page, context, conns } = await scripted('/host', '/ws/host', TV, (conn, n) => {
    conn.ws.send(JSON.stringify({ type: 'welcome', code: 'ABCD', lan_ips: ['10.0.0.7'], host_token: `tok${n}`, host_pin: '123456', resumed: n > 1 }));
  });
  await until(() => conns.length === 1 && conns[0].received.length === 1, 'first connection');
  assert.equal(conns[0].received[0].type, 'client_info', 'a page with no stored room sends a plain first message');

  // Heartbeats every 4 s for 40 s: the link is kept.
  for (let i = 0; i < 10; i += 1) {
    await page.clock.runFor(4000);
    conns[0].ws.send(hb(1000 + i));
  }
  await page.clock.runFor(100);
  assert.equal(conns.length, 1, 'no reconnect while heartbeats arrive');

  // Then silence: just under 12 s nothing happens; at 12 s the page gives up and reconnects.
  await page.clock.runFor(11800);
  assert.equal(conns.length, 1);
  await page.clock.runFor(300);
  await page.clock.runFor(300); // first backoff step (250 ms)
  await until(() => conns.length === 2 && conns[1].received.length >= 1, 'reconnect after silence');
  assert.deepEqual(conns[1].received[0], { type: 'host_resume', code: 'ABCD', token: 'tok1' }, 'the reconnect resumes with the last welcome');
  await until(() => !conns[0].open, 'old socket closed');
  await context.close();
});

test('backoff: failed connections are retried on the table 250, 500, 1000, 2000, 4000, 8000, 8000 ms', async () => {
  // The server closes every connection at once, before saying anything.
  const { page, context, conns } = await scripted('/host', '/ws/host', TV, (conn) => conn.ws.close());
  await until(() => conns.length === 1, 'first connection');
  let expected = 1;
  for (const delay of [250, 500, 1000, 2000, 4000, 8000, 8000]) {
    await page.clock.runFor(delay - 20);
    assert.equal(conns.length, expected, `no retry before ${delay} ms`);
    await page.clock.runFor(40);
    expected += 1;
    await until(() => conns.length === expected, `retry after ${delay} ms`);
  }
  await context.close();
});

test('a message resets the backoff, and events of an abandoned socket are ignored', async () => {
  let first = null;
  const { page, context, conns } = await scripted('/host', '/ws/host', TV, (conn, n) => {
    if (n === 1) first = conn;
    conn.ws.send(JSON.stringify({ type: 'welcome', code: n === 1 ? 'AAAA' : 'BBBB', lan_ips: [], host_token: `t${n}`, host_pin: '', resumed: false }));
  });
  await page.waitForFunction(() => document.getElementById('room-code')?.textContent === 'AAAA');
  await page.clock.runFor(12100); // silent: abandoned
  await page.clock.runFor(300);
  await until(() => conns.length === 2, 'second connection');
  await page.waitForFunction(() => document.getElementById('room-code')?.textContent === 'BBBB');
  // The first socket speaks after it was given up: the page must not listen.
  try { first.ws.send(JSON.stringify({ type: 'welcome', code: 'CCCC', lan_ips: [], host_token: 'stale', resumed: false })); } catch { /* closed */ }
  await page.clock.runFor(100);
  assert.equal(await page.textContent('#room-code'), 'BBBB');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('ploverly.host') ?? 'null'));
  assert.deepEqual(stored, { code: 'BBBB', token: 't2' });
  // After a message the table starts again from 250 ms.
  conns[1].ws.close();
  await page.clock.runFor(260);
  await until(() => conns.length === 3, 'retry after 250 ms');
  await context.close();
});

test('phone: beats every 2 s echo the last hb; after a drop it rejoins with its stored token', async () => {
  const { page, context, conns } = await scripted('/play?code=WXYZ', '/ws/play', PHONE, () => {}, (conn, m) => {
    if (m.type === 'join' || m.type === 'rejoin') {
      conn.ws.send(JSON.stringify({ type: 'joined', pid: 'p1', token: 'secret1', code: 'WXYZ' }));
      conn.ws.send(hb(5000));
    }
  });
  await page.fill('#join-name', 'Ana');
  await page.click('#join-button');
  await until(() => conns[0]?.received.some((m) => m.type === 'join'), 'join sent');
  const join = conns[0].received.find((m) => m.type === 'join');
  assert.equal(join.code, 'WXYZ');
  assert.equal(join.name, 'Ana');
  await page.waitForFunction(() => localStorage.getItem('ploverly.play') !== null);
  await page.clock.runFor(4100);
  const beats = conns[0].received.filter((m) => m.type === 'beat');
  assert.ok(beats.length >= 2, `expected two beats in 4 s, got ${beats.length}`);
  assert.equal(beats.at(-1).hb_ms, 5000, 'beat echoes the ms of the last hb');

  // The phone has joined, so silence now counts: 12 s without anything and it reconnects.
  await page.clock.runFor(8100);
  await page.clock.runFor(300);
  await until(() => conns.length === 2 && conns[1].received.length > 0, 'reconnect');
  assert.deepEqual(conns[1].received[0], { type: 'rejoin', code: 'WXYZ', token: 'secret1' });
  await context.close();
});

test('phone: an unbound socket is not dropped for silence (the server sends it no heartbeat)', async () => {
  const { page, context, conns } = await scripted('/play?code=WXYZ', '/ws/play', PHONE);
  await until(() => conns.length === 1, 'connection');
  await page.clock.runFor(60000);
  assert.equal(conns.length, 1);
  await context.close();
});

test('visibility and online events reconnect a dead link at once, and leave a live one alone', async () => {
  const { page, context, conns } = await scripted('/host', '/ws/host', TV, (conn) => {
    conn.ws.send(JSON.stringify({ type: 'welcome', code: 'QQQQ', lan_ips: [], host_token: 't', resumed: false }));
  });
  await until(() => conns.length === 1, 'connection');
  await page.waitForFunction(() => window.ploverly_host.socket.status === 'open');
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await page.clock.runFor(50);
  assert.equal(conns.length, 1, 'a live link is kept');
  // Make the link dead without the page noticing yet: the server goes away during a long wait.
  await page.evaluate(() => { window.ploverly_host.socket.last_message_at -= 13000; });
  await page.evaluate(() => window.dispatchEvent(new Event('online')));
  await until(() => conns.length === 2, 'immediate reconnect');
  await context.close();
});

test('offline: a phone lets go of its link at once and says so; the big screen keeps its own', async () => {
  const phone = await scripted('/play?code=WXYZ', '/ws/play', PHONE, () => {}, (conn, m) => {
    if (m.type === 'join' || m.type === 'rejoin') {
      conn.ws.send(JSON.stringify({ type: 'joined', pid: 'p1', token: 'secret1', code: 'WXYZ' }));
      conn.ws.send(hb(5000));
    }
  });
  await phone.page.fill('#join-name', 'Ana');
  await phone.page.click('#join-button');
  await phone.page.waitForFunction(() => window.ploverly_play.socket.status === 'open' && window.ploverly_play.state.identity);
  await phone.page.evaluate(() => window.dispatchEvent(new Event('offline')));
  // No clock has moved: the page did not wait for any silence.
  assert.equal(await phone.page.textContent('#status'), 'connecting…');
  await until(() => !phone.conns[0].open, 'the old link closed');
  await phone.page.evaluate(() => window.dispatchEvent(new Event('online')));
  await until(() => phone.conns.length === 2 && phone.conns[1].received.some((m) => m.type === 'rejoin'), 'rejoin once back online');
  await phone.context.close();

  const host = await scripted('/host', '/ws/host', TV, (conn) => {
    conn.ws.send(JSON.stringify({ type: 'welcome', code: 'QQQQ', lan_ips: [], host_token: 't', resumed: false }));
  });
  await host.page.waitForFunction(() => window.ploverly_host.socket.status === 'open');
  await host.page.evaluate(() => window.dispatchEvent(new Event('offline')));
  await host.page.clock.runFor(1000);
  assert.equal(host.conns.length, 1);
  assert.ok(host.conns[0].open, 'a big screen on the server\'s own machine still reaches it');
  await host.context.close();
});

test('phone: a rejoin refused with retry leaves the join form on a socket that is not dropped for silence', async () => {
  const { page, context, conns } = await scripted('/play?code=WXYZ', '/ws/play', PHONE, () => {}, (conn, m) => {
    if (m.type === 'join') {
      conn.ws.send(JSON.stringify({ type: 'joined', pid: 'p1', token: 'secret1', code: 'WXYZ' }));
      conn.ws.send(hb(5000));
    } else if (m.type === 'rejoin') {
      conn.ws.send(JSON.stringify({ type: 'join_error', message: 'Couldn’t rejoin — start fresh.', retry: true }));
    }
  });
  await page.fill('#join-name', 'Ana');
  await page.click('#join-button');
  await page.waitForSelector('#screen-lobby:not([hidden]), #screen-wait:not([hidden])');
  // The link drops; the reconnect's rejoin is refused and the join form comes back.
  conns[0].ws.close();
  await page.clock.runFor(300);
  await until(() => conns.length === 2 && conns[1].received.some((m) => m.type === 'rejoin'), 'rejoin');
  await page.waitForSelector('#screen-join:not([hidden])');
  // Unbound again, the socket hears no heartbeat: a minute on the form must not cycle it.
  await page.clock.runFor(60000);
  assert.equal(conns.length, 2, 'no reconnects while waiting on the join form');
  await context.close();
});
