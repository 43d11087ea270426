// Guess the Number in a real game in Chromium: the big screen and three phones, the settings
// forcing the round into the plan. The phones type on the number box the way people would: one
// exact, one close after changing its mind, one that first types things the round cannot take
// and is told so, then corrects it. One phone reloads mid-round and finds its guess still in.
// Every phase is checked with axe, for overflow on a 360 px phone, and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, game_room, open_page, screenshot, check_a11y, check_no_scroll, TV } from './helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const OFF = ['binary', 'draw', 'fillin', 'guesswho', 'lie', 'music', 'oddone', 'potato', 'race', 'reveal', 'wager', 'wipeout'];
const SETTINGS = {
  num_questions: 1, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_number: true, count_number: 1, number_secs: 60,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

/** Every number question of the shipped packs, by its text: the test knows the answers. */
const ANSWERS = new Map();
for (const f of readdirSync(path.join(ROOT, 'packs')).filter((n) => n.endsWith('.json'))) {
  const pack = JSON.parse(readFileSync(path.join(ROOT, 'packs', f), 'utf8'));
  for (const n of pack.numbers ?? []) ANSWERS.set(n.text, Number(String(n.answer).replace(/_/g, '')));
}

/** How the screens write a number. */
const shown = (/** @type {number} */ n) => n.toLocaleString('en-GB', { maximumFractionDigits: 2 });

describe('Guess the Number in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  let phones = [];
  let both;

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.number_secs === 60));
  });
  after(async () => { await browser?.close(); });

  /** Types into the phone's box and sends it. */
  async function type_guess(phone, typed) {
    await phone.page.fill('#number-input', typed);
    await phone.page.click('#number-send');
  }

  it('plays the round: guesses typed, refused and corrected, a reload, the number line and every result', async () => {
    const [ann, ben, cat] = phones;
    await host.page.click('#start');
    await host.page.waitForFunction(() => document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent === 'Guess the Number', null, { timeout: 30000 });
    await cat.page.waitForSelector('.rules-overlay:not([hidden]) .rules-title:has-text("Guess the Number")');
    await both('Guess the Number rules card', 'number-rules');

    await host.page.waitForSelector('.number-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('#number-input');
    const question = (await host.page.textContent('#number-text')) ?? '';
    assert.equal(await cat.page.textContent('#number-phone-text'), question);
    const answer = ANSWERS.get(question);
    assert.ok(Number.isFinite(answer), `a shipped number question: ${question}`);
    assert.equal(await host.page.textContent('#number-count'), '0 of 3 guessed');
    // The box brings up the number keyboard, and every control is thumb-sized.
    assert.equal(await cat.page.getAttribute('#number-input', 'inputmode'), 'decimal');
    for (const sel of ['#number-input', '#number-sign', '#number-send']) {
      const box = await cat.page.locator(sel).boundingBox();
      assert.ok(box && box.height >= 44 && box.width >= 44, `${sel} is at least 44 px: ${JSON.stringify(box)}`);
    }
    await both('Guess the Number prompt', 'number-prompt');

    // Cat types what the round cannot take: each is refused on the phone, in words, and kept to fix.
    for (const [typed, says] of [['', 'Type a number first.'], ['lots', '“lots” isn\'t a number'], ['1e400', 'too big']]) {
      await type_guess(cat, typed);
      await cat.page.waitForFunction((s) => document.getElementById('number-status')?.textContent?.includes(s) ?? false, says);
      assert.ok(await cat.page.isVisible('#number-status.refused'));
      assert.equal(await cat.page.getAttribute('#number-input', 'aria-invalid'), 'true');
    }
    await both('Guess the Number, a guess refused', 'number-refused');
    assert.equal(await host.page.textContent('#number-count'), '0 of 3 guessed', 'nothing refused reached the server');
    // Typing again clears the refusal; the sign button makes it negative.
    await cat.page.fill('#number-input', '5');
    assert.equal(await cat.page.getAttribute('#number-input', 'aria-invalid'), null);
    await cat.page.click('#number-sign');
    assert.equal(await cat.page.inputValue('#number-input'), '-5');
    await cat.page.click('#number-send');
    await cat.page.waitForSelector('#number-status.taken');
    assert.equal(await cat.page.textContent('#number-status'), '🔒 Your guess: -5. Change it any time before the clock runs out.');
    await host.page.waitForFunction(() => document.getElementById('number-count')?.textContent === '1 of 3 guessed');
    await both('Guess the Number, guess in', 'number-guessed');

    // Ben guesses with a thousands comma, then changes his mind: still counted once.
    const near = answer + Math.max(1, Math.floor(0.02 * Math.abs(answer)));
    await type_guess(ben, (answer * 3).toLocaleString('en-GB'));
    await ben.page.waitForFunction((s) => document.getElementById('number-status')?.textContent?.includes(s) ?? false, shown(answer * 3));
    await type_guess(ben, String(near));
    await ben.page.waitForFunction((s) => document.getElementById('number-status')?.textContent?.includes(`Your guess: ${s}.`) ?? false, shown(near));
    await host.page.waitForFunction(() => document.getElementById('number-count')?.textContent === '2 of 3 guessed');
    // His phone reloads: it comes back to the question with his guess still in and the clock running.
    await ben.page.reload();
    await ben.page.waitForSelector('#number-status.taken', { timeout: 10000 });
    assert.match(await ben.page.textContent('#number-status') ?? '', new RegExp(`Your guess: ${shown(near).replace(/[.,]/g, '\\$&')}\\.`));
    const left = Number((await ben.page.textContent('#number-time'))?.replace('s', ''));
    assert.ok(left > 0 && left < 60, `time left after the reload: ${left}`);
    await screenshot(ben.page, 'bonus-phone-number-back.png');
    await check_a11y(ben.page, 'phone: back in Guess the Number with a guess in');

    // Ann is spot on; everyone is in, so the result comes at once.
    await type_guess(ann, String(answer));
    await host.page.waitForSelector('.number-result', { timeout: 5000 });
    assert.equal(await host.page.textContent('#number-answer strong'), shown(answer));
    const rows = await host.page.$$eval('#number-rows .number-row', (rs) => rs.map((r) => ({
      name: r.querySelector('.number-name')?.textContent, guess: r.querySelector('.number-guess')?.textContent,
      reason: r.querySelector('.number-reason')?.textContent, gain: r.querySelector('.number-gain')?.textContent,
    })));
    assert.deepEqual(rows.map((r) => r.name), ['Ann', 'Ben', 'Cat'], 'closest first');
    assert.deepEqual(rows[0], { name: 'Ann', guess: shown(answer), reason: 'spot on!', gain: '+1,000' });
    assert.equal(rows[1].guess, shown(near));
    assert.equal(rows[2].gain, '0');
    // The number line: a mark per guess, Cat's far below the answer sitting at the end.
    assert.equal(await host.page.locator('#number-line .nl-guess').count(), 3);
    assert.equal(await host.page.locator('#number-line .nl-guess.off.low').count(), 1);
    assert.ok(await host.page.isVisible('#game-next'), 'Next is offered on the result');

    for (const p of phones) await p.page.waitForSelector('#number-phone-result');
    assert.equal(await ann.page.textContent('.reveal-verdict'), '🎯 Spot on!');
    assert.equal(await ann.page.textContent('.reveal-gain'), '+1,000 points');
    assert.equal(await ben.page.textContent('.reveal-verdict'), rows[1].gain === '0' ? '❌ Too far off' : '✅ Close!');
    assert.equal(await ben.page.textContent('#number-phone-guess'), `Your guess: ${shown(near)} — ${rows[1].reason}`);
    assert.equal(await cat.page.textContent('.reveal-verdict'), '❌ Too far off');
    assert.equal(await cat.page.textContent('#number-phone-answer strong'), shown(answer));
    await both('Guess the Number result', 'number-result');
    await check_no_scroll(host.page, 'host: Guess the Number result');

    // The game goes on by itself to its question and its end.
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 40000 });
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });

  it('a big screen back mid-guess sees the time left; a result of 40 guesses fits the TV', async () => {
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
    links[0].send(JSON.stringify({ type: 'number_prompt', text: 'How many keys are on a standard piano?', guessed: 7, players: 40, time: 30, secs: 12 }));
    await page.waitForSelector('.number-screen');
    assert.equal(await page.textContent('#number-clock'), '12');
    assert.equal(await page.textContent('#number-count'), '7 of 40 guessed');
    await page.clock.runFor(2000);
    assert.equal(await page.textContent('#number-clock'), '10', 'the clock runs on from the time left');

    const names = Array.from({ length: 40 }, (_, i) => `Player with a rather long name ${i + 1}`);
    const results = names.map((name, i) => ({ name, guess: 88 + i * (i % 2 ? -7 : 7), diff: i * 7, gained: i ? Math.max(0, 700 - i * 50) : 1000, reason: i ? `within ${i} of the answer` : 'spot on!' }));
    const leaderboard = names.map((name, i) => ({ pid: `p${i}`, name, score: 5000 - i * 100, avatar: null }));
    links[0].send(JSON.stringify({ type: 'number_result', text: 'How many keys are on a standard piano?', answer: 88, results, leaderboard, last: false }));
    await page.waitForSelector('.number-result');
    assert.equal(await page.locator('#number-rows .number-row').count(), 6);
    assert.equal(await page.textContent('.number-more'), '…and 34 more guesses');
    assert.equal(await page.locator('#number-line .nl-guess').count(), 40);
    assert.ok(await page.isVisible('#game-next'), 'Next is offered on the result');
    for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
      await page.setViewportSize(size);
      await check_no_scroll(page, `host: 40 guesses at ${size.width}x${size.height}`);
      await check_a11y(page, `host: 40 guesses at ${size.width}x${size.height}`);
    }
    await screenshot(page, 'bonus-host-number-result-40.png');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
