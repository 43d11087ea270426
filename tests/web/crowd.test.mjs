// A full room on the big screen: 40 players joined over plain WebSockets from one helper page
// (not 40 browser pages), a few of whose phones then drop, then the TV at 1920x1080 and
// 1280x720, with and without four teams. The TV cannot scroll, every name of up to 12
// characters is shown whole, away or not, and a longer one keeps room for at least six.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_host, open_page, join_phone, check_a11y, check_a11y_themes, check_no_scroll, screenshot, TV } from './helpers.mjs';

const CROWD = 40;
/** The phones whose sockets drop before the screens are measured: their cards stay, as away. */
const DROPPED = [0, 5, 17];
const SIZES = [{ width: 1920, height: 1080 }, { width: 1280, height: 720 }];

/** Names of every length up to the 16 the server keeps, a right-to-left one and an emoji-first one. */
function crowd_names() {
  const base = ['Alexandrina', 'Bo', 'Christopher-J', 'Dee', 'Evangeline', 'Fitzgerald', 'Gus', 'Henrietta Mae'];
  const names = ['مريم العتيبي', '🎉Party Pete', 'Maximilian Xavi'];
  for (let i = 0; names.length < CROWD; i += 1) names.push(`${base[i % base.length]}${i}`.slice(0, 16));
  return names;
}

/** Joins `names` into `code` from one page; each socket answers heartbeats so none is dropped. */
async function join_crowd(page, code, names) {
  await page.evaluate(({ code, names }) => {
    const socks = names.map((name) => {
      const ws = new WebSocket(`${location.origin.replace(/^http/, 'ws')}/ws/play`);
      ws.onopen = () => ws.send(JSON.stringify({ type: 'join', code, name, avatar: {} }));
      ws.onmessage = (ev) => {
        const m = JSON.parse(ev.data);
        if (m.type === 'hb') ws.send(JSON.stringify({ type: 'beat', hb_ms: m.ms }));
      };
      return ws;
    });
    Object.assign(window, { crowd: socks });
  }, { code, names });
}

/** Names of up to this many characters are shown whole on the TV (with the pickers closed). */
const WHOLE_NAME = 12;

/**
 * Fails unless every name on the TV has at least the width of six ordinary characters and, when
 * `whole`, every name of up to 12 characters is shown without being cut.
 */
async function check_names_fit(page, what, whole) {
  const narrow = await page.evaluate(({ short, whole }) => {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;white-space:nowrap';
    probe.textContent = 'abcdef';
    const out = [];
    const panel = document.querySelector('.players-panel')?.getBoundingClientRect() ?? new DOMRect(0, 0, innerWidth, innerHeight);
    for (const name of document.querySelectorAll('#players .player-name')) {
      name.append(probe);
      probe.style.font = getComputedStyle(name).font;
      const need = probe.getBoundingClientRect().width;
      probe.remove();
      const box = name.getBoundingClientRect();
      if (box.width < need || box.bottom > panel.bottom || box.right > panel.right) out.push(`${name.textContent} ${Math.round(box.width)}px < ${Math.round(need)}px or cut off`);
      else if (whole && [...(name.textContent ?? '')].length <= short && name.scrollWidth > name.clientWidth + 1) {
        out.push(`${name.textContent} cut: ${name.clientWidth}px shown of ${name.scrollWidth}px`);
      }
    }
    return out;
  }, { short: whole ? WHOLE_NAME : 0, whole });
  assert.deepEqual(narrow, [], `${what}: names cut or squeezed below six characters`);
}

describe('a crowded room on the big screen', () => {
  let browser;
  let host;
  let crowd;
  let qr_alone = 0;

  before(async () => {
    browser = await launch();
    host = await open_host(browser);
    await host.page.waitForSelector('#join-qr:not([hidden])');
    qr_alone = (await host.page.locator('#join-qr').boundingBox())?.width ?? 0;
    crowd = await open_page(browser, TV);
    await crowd.page.goto('/');
    await join_crowd(crowd.page, host.code, crowd_names());
    await host.page.waitForFunction((n) => document.querySelectorAll('#players .player-card').length === n, CROWD, { timeout: 15000 });
    await crowd.page.evaluate((gone) => { for (const i of gone) window.crowd[i].close(); }, DROPPED);
    await host.page.waitForFunction((n) => document.querySelectorAll('#players .player-card.away').length === n, DROPPED.length);
  });
  after(async () => { await browser?.close(); });

  const sizes_check = async (label, { edit = false } = {}) => {
    for (const size of SIZES) {
      await host.page.setViewportSize(size);
      await host.page.waitForTimeout(100);
      const what = `${label} at ${size.width}x${size.height}`;
      if (!edit) await screenshot(host.page, `host-crowd-${label}-${size.width}x${size.height}.png`);
      await check_no_scroll(host.page, what);
      await check_names_fit(host.page, what, !edit);
    }
    await check_a11y(host.page, label);
  };

  it('fits 40 players without teams, names wrapped so right-to-left text stays put', async () => {
    await host.page.setViewportSize(TV.viewport);
    const qr_full = (await host.page.locator('#join-qr').boundingBox())?.width ?? 0;
    assert.ok(qr_alone > qr_full * 1.2, `the QR code is larger in an empty room (${qr_alone}px) than in a full one (${qr_full}px)`);
    // The longest title a host can type stays on one line of the header.
    const title = 'The Grand Friday Night Quiz 2026'.slice(0, 32);
    await host.page.evaluate((t) => window.ploverly_host.socket.send({ type: 'settings', settings: { title: t } }), title);
    await host.page.waitForFunction((t) => document.getElementById('room-title')?.textContent === t, title);
    const lines = await host.page.evaluate(() => {
      const h = /** @type {HTMLElement} */ (document.getElementById('room-title'));
      return Math.round(h.getBoundingClientRect().height / parseFloat(getComputedStyle(h).lineHeight || '1'));
    });
    assert.ok(lines <= 1, `the title takes ${lines} lines`);
    await sizes_check('no-teams');
    assert.equal(await host.page.locator('#players .player-name bdi').count(), CROWD, 'dropped phones keep their cards');
    assert.equal(await host.page.textContent('#player-count'), `(${CROWD} · ${DROPPED.length} away)`);
    // An emoji-first name with no drawing gets the whole emoji as its initial.
    const initial = await host.page.locator('#players .player-card', { hasText: 'Party Pete' }).locator('.avatar-initial').textContent();
    assert.equal(initial, '🎉');
  });

  it('fits 40 players in four teams, one with a long name, with the team pickers shown or not', async () => {
    await host.page.evaluate(() => window.ploverly_host.socket.send({
      type: 'settings', settings: { team_mode: true, team_count: 4, team_names: ['Thunderbolts', '', 'Quiz Wizards', ''] },
    }));
    await host.page.waitForFunction(() => document.querySelectorAll('#players .team-column').length === 4);
    assert.equal(await host.page.locator('#players select').count(), 0, 'no pickers until the host opens edit mode');
    // A team's colour is shown once: its emoji (and the column's edge), not a dot beside it too.
    const heads = await host.page.$$eval('.team-head', (hs) => hs.map((h) => h.querySelectorAll('.team-dot').length));
    assert.deepEqual(heads, [0, 0, 0, 0]);
    await sizes_check('teams');
    await host.page.click('#edit-players');
    await host.page.waitForFunction((n) => document.querySelectorAll('#players select[data-team]').length === n, CROWD);
    await sizes_check('teams-edit', { edit: true });
    // The kick buttons and pickers are readable in every theme, not only the default one.
    await check_a11y_themes(host.page, 'the teams in edit mode');
    await host.page.setViewportSize(SIZES[1]);
    await screenshot(host.page, 'host-crowd-teams-edit-1280x720.png');
  });

  it('keeps the focus on the control it was on when someone joins', async () => {
    await host.page.setViewportSize(SIZES[0]);
    const first = host.page.locator('#players select[data-team]').first();
    const pid = await first.getAttribute('data-team');
    await first.focus();
    const late = await join_phone(browser, host.code, 'Latecomer');
    await host.page.waitForFunction((n) => document.querySelectorAll('#players .player-card').length === n, CROWD + 1);
    assert.equal(await host.page.evaluate(() => /** @type {HTMLElement} */ (document.activeElement)?.dataset.team), pid);
    await late.context.close();
    await host.page.click('#edit-players');
  });

  it('says so across the TV when its own connection is lost, and clears it when back', async () => {
    await host.page.evaluate(() => {
      const { socket } = window.ploverly_host;
      socket.stop();
      Object.assign(window, { resume_later: () => socket.start() });
      // What a dropped link looks like to the page: connecting again after having been open.
      socket.options.onStatus?.('connecting', socket);
    });
    await host.page.waitForSelector('#offline-banner:not([hidden])');
    await screenshot(host.page, 'host-offline.png');
    await check_a11y(host.page, 'the big screen offline');
    await host.page.evaluate(() => window.resume_later());
    await host.page.waitForSelector('#offline-banner', { state: 'hidden' });
  });

  it('logged no errors', () => {
    assert.deepEqual(host.errors, []);
    assert.deepEqual(crowd.errors, []);
  });
});
