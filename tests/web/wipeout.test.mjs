// Wipeout in real Chromium against the real server: the big screen and three phones climb a
// shipped ladder together. Everyone gets the first rung; on the second Ann banks, Ben falls and
// Cat climbs on; Cat banks between rungs, which leaves nobody on the ladder, so it ends. Every
// phase is checked with axe, for overflow on a 360 px phone, and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, game_room, open_page, screenshot, check_a11y, check_no_scroll, TV } from './helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const OFF = ['binary', 'draw', 'fillin', 'lie', 'music', 'number', 'oddone', 'potato', 'race', 'reveal', 'wager', 'guesswho'];
const SETTINGS = {
  num_questions: 1, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_wipeout: true, count_wipeout: 1, wipeout_rung_secs: 25,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

/** The right option's text of every shipped rung, by the rung's question. */
const RIGHT = new Map();
for (const file of ['packs/bonus-party-mix.json']) {
  const pack = JSON.parse(readFileSync(path.join(ROOT, file), 'utf8'));
  for (const ladder of pack.wipeout ?? []) for (const r of ladder.rungs) RIGHT.set(r.text, r.options[r.answer]);
}

describe('Wipeout in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[]}[]} */
  let phones = [];
  let both;

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.wipeout_rung_secs === 25));
  });
  after(async () => { await browser?.close(); });

  /** Taps the right option (or, with `right` false, a wrong one) on a phone. */
  async function answer(phone, right) {
    const question = (await phone.page.textContent('#wipeout-phone-text')) ?? '';
    const want = RIGHT.get(question);
    assert.ok(want !== undefined, `a shipped rung: ${question}`);
    const texts = await phone.page.$$eval('button.wipeout-answer .opt-text', (ns) => ns.map((n) => n.textContent));
    const i = right ? texts.indexOf(want) : texts.findIndex((t) => t !== want);
    assert.ok(i >= 0);
    await phone.page.click(`button.wipeout-answer[data-index="${i}"]`);
    // The last answer closes the rung at once: its result may replace the buttons first.
    await phone.page.waitForSelector(`button.wipeout-answer.chosen[data-index="${i}"], #wipeout-phone-rung`);
  }

  /** Waits for rung `n` on the big screen and every phone still climbing. */
  async function rung(n, climbing) {
    await host.page.waitForSelector(`.wipeout-screen:not(.wipeout-rung-result) .wipeout-rung.now[data-rung="${n}"]`, { timeout: 15000 });
    for (const p of climbing) await p.page.waitForSelector('button.wipeout-answer:not([disabled])');
  }

  async function verdict(phone) {
    return (await phone.page.textContent('.reveal-verdict'))?.trim();
  }

  it('climbs, banks and falls, and every phone says what it keeps', async () => {
    const [ann, ben, cat] = phones;
    await host.page.click('#start');
    await host.page.waitForFunction(() => document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent === 'Wipeout', null, { timeout: 60000, polling: 100 });
    assert.equal(await host.page.textContent('.rules-overlay .rules-tagline'), 'How far do you dare go?');
    await cat.page.waitForSelector('.rules-overlay:not([hidden]) .rules-title');
    await both('Wipeout rules card', 'wipeout-rules');

    // Rung 1: everyone right, so it closes at once.
    await rung(1, phones);
    assert.equal(await host.page.textContent('#wipeout-answered'), '0 of 3 answered');
    assert.equal(await host.page.locator('.wipeout-options .q-option').count(), 4);
    assert.equal(await cat.page.textContent('#wipeout-pot strong'), '0');
    assert.equal(await cat.page.locator('#wipeout-bank').count(), 0, 'nothing to bank yet');
    await both('Wipeout rung', 'wipeout-rung');
    await answer(ann, true);
    await host.page.waitForFunction(() => document.getElementById('wipeout-answered')?.textContent === '1 of 3 answered');
    await answer(cat, true);
    await cat.page.waitForSelector('#wipeout-lock:has-text("Locked in")');
    await both('Wipeout locked in', 'wipeout-locked');
    await answer(ben, true);
    await host.page.waitForSelector('.wipeout-rung-result', { timeout: 5000 });
    assert.match(await host.page.textContent('#wipeout-survived') ?? '', /Ann, Ben, Cat/);
    for (const p of phones) {
      await p.page.waitForSelector('#wipeout-phone-rung');
      assert.equal(await verdict(p), '✅ Right! Climbing on', p.name);
      assert.equal(await p.page.textContent('#wipeout-bank'), '🏦 Bank 100 points', p.name);
    }
    await both('Wipeout between rungs', 'wipeout-gap');

    // Rung 2: Ann banks, Ben falls, Cat climbs on.
    await rung(2, phones);
    assert.equal(await cat.page.textContent('#wipeout-pot strong'), '100');
    await ann.page.click('#wipeout-bank');
    await ann.page.waitForSelector('#wipeout-phone-banked');
    assert.equal(await verdict(ann), '🏦 Banked 100!');
    await host.page.waitForFunction(() => document.getElementById('wipeout-news')?.textContent === '🏦 Ann banked 100!');
    await screenshot(ann.page, 'bonus-phone-wipeout-banked.png');
    await check_a11y(ann.page, 'phone: Wipeout banked');
    await answer(ben, false);
    await answer(cat, true);
    await host.page.waitForSelector('.wipeout-rung-result', { timeout: 5000 });
    assert.match(await host.page.textContent('#wipeout-wiped') ?? '', /Ben/);
    await ben.page.waitForSelector('#wipeout-phone-rung.wrong');
    assert.equal(await verdict(ben), '💥 Wiped out!');
    assert.equal(await ben.page.textContent('#wipeout-phone-rung .reveal-stats'), 'You keep your score: 0');
    await screenshot(ben.page, 'bonus-phone-wipeout-wiped.png');
    await check_a11y(ben.page, 'phone: Wipeout wiped out');
    await cat.page.waitForSelector('#wipeout-phone-rung.right');
    assert.equal(await ann.page.textContent('#wipeout-phone-rung .reveal-verdict'), '🏦 Banked and watching');
    await both('Wipeout after a fall', 'wipeout-fall');

    // Cat banks between rungs: nobody is left climbing, so the ladder ends after the gap.
    await cat.page.click('#wipeout-bank');
    await cat.page.waitForSelector('#wipeout-phone-banked');
    assert.equal(await verdict(cat), '🏦 Banked 250!');
    await host.page.waitForSelector('.wipeout-result', { timeout: 10000 });
    assert.equal(await host.page.textContent('#wipeout-top'), 'Nobody climbed all the way to the top.');
    const banked = await host.page.$$eval('#wipeout-banked li', (ls) => ls.map((l) => l.textContent));
    assert.deepEqual(banked, ['Ann 100 at rung 2', 'Cat 250 at rung 3']);
    assert.deepEqual(await host.page.$$eval('#wipeout-fell li', (ls) => ls.map((l) => l.textContent)), ['Ben on rung 2, losing 100']);
    const kept = { Ann: 'You kept the 100 points you banked.', Ben: 'Nothing from this ladder — your score is as it was.', Cat: 'You kept the 250 points you banked.' };
    for (const p of phones) {
      await p.page.waitForSelector('#wipeout-phone-result');
      assert.equal(await p.page.textContent('#wipeout-kept'), kept[p.name], p.name);
    }
    assert.equal(await verdict(ben), '💥 Wiped out');
    await both('Wipeout result', 'wipeout-result');
    await check_no_scroll(host.page, 'host: Wipeout result');

    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 60000 });
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});

describe('the Wipeout big screen with a full room', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  it('fits forty players and a twelve-rung ladder at 1280x720 and 1920x1080, coming back mid-rung', async () => {
    const { page, context, errors } = await open_page(browser, TV);
    /** @type {any[]} */
    const links = [];
    await page.clock.install({ time: new Date('2030-01-01T12:00:00Z') });
    await page.routeWebSocket(/\/ws\/host$/, (ws) => {
      links.push(ws);
      ws.send(JSON.stringify({ type: 'welcome', code: 'WXYZ', lan_ips: [], host_token: 't', host_pin: '123456', resumed: true }));
      ws.send(JSON.stringify({ type: 'lobby', code: 'WXYZ', players: [{ pid: 'p1', name: 'Ana', connected: true }], settings: {} }));
    });
    await page.goto('/host');
    await page.waitForFunction(() => window.ploverly_host?.socket.status === 'open');
    const names = Array.from({ length: 40 }, (_, i) => `Player number ${String(i + 1).padStart(2, '0')} the Magnificent`);
    const contenders = names.map((name, i) => ({ name, pot: 100 * (i % 7) }));
    const board = names.map((name, i) => ({ pid: `p${i}`, name, score: 1000 - i * 10, avatar: null }));
    const send = (/** @type {Record<string, any>} */ m) => links[0].send(JSON.stringify(m));
    // Back mid-rung: the clock starts from what is left.
    send({ type: 'wipeout_prompt', text: 'Which of these is the longest river on the continent it flows through, by the usual measure?', pack: 'Party Bonus Mix',
      options: ['The one with the very long name that goes on', 'Another quite long option text here', 'Short', 'A fourth option'],
      time: 18, secs: 9, rung: 11, total: 12, worth: 3000, still_in: 40, contenders, answered: 12 });
    await page.waitForSelector('.wipeout-screen');
    assert.equal(await page.textContent('#wipeout-clock'), '9');
    assert.equal(await page.locator('#wipeout-ladder .wipeout-rung').count(), 12);
    assert.equal(await page.getAttribute('#wipeout-ladder .wipeout-rung.now', 'data-rung'), '11');
    assert.equal(await page.textContent('#wipeout-answered'), '12 of 40 answered');
    assert.equal(await page.textContent('#wipeout-climbers .more'), '+32 more');
    send({ type: 'wipeout_progress', answered: 13, still_in: 39, banked: names[3], banked_pot: 2400 });
    await page.waitForFunction(() => document.getElementById('wipeout-answered')?.textContent === '13 of 39 answered');
    assert.equal(await page.textContent('#wipeout-news'), `🏦 ${names[3]} banked 2,400!`);
    const screens = [['rung', '.wipeout-screen:not(.wipeout-rung-result)']];
    const check = async (what) => {
      for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
        await page.setViewportSize(size);
        await check_no_scroll(page, `host: Wipeout ${what} with 40 players at ${size.width}x${size.height}`);
      }
      await check_a11y(page, `host: Wipeout ${what} with 40 players`);
      await screenshot(page, `bonus-host-wipeout-40-${what}.png`);
    };
    await check(screens[0][0]);
    send({ type: 'wipeout_rung_result', correct: 2, correct_text: 'Short', worth: 3000, still_in: 20, rung: 11, total: 12,
      survived_now: names.slice(0, 20), wiped_now: names.slice(20), contenders: contenders.slice(0, 20) });
    await page.waitForSelector('.wipeout-rung-result');
    assert.equal(await page.getAttribute('.wipeout-rung-result .q-option.right', 'data-index'), '2');
    await check('between-rungs');
    send({ type: 'wipeout_result', survivors: names.slice(0, 10), banked_away: names.slice(10, 12),
      banked: names.slice(12, 26).map((name, i) => ({ name, rung: 1 + (i % 12), pot: 1300 })),
      wiped: names.slice(26).map((name, i) => ({ name, rung: 1 + (i % 12), pot: 900 })), total: 12, leaderboard: board, last: false });
    await page.waitForSelector('.wipeout-result');
    assert.ok(await page.isVisible('#game-next'), 'Next is offered on the result');
    assert.match(await page.textContent('#wipeout-top') ?? '', /Player number 06 the Magnificent and 4 more$/);
    assert.equal(await page.textContent('#wipeout-fell .more'), '+10 more');
    await check('result');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
