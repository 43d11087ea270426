// A whole trivia game in real Chromium against the real server: the big screen and three phones,
// a 50/50, a phone reloading mid-question, the big screen reloading mid-question (the game pauses
// and resumes), the podium and every phone's review. Every screen reached is checked with axe
// and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, open_host, join_phone, screenshot, check_a11y, check_a11y_themes, check_no_scroll } from './helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const QUESTIONS = 4;

/** Question text → text of its right option, from the shipped packs the server loads. */
function answer_key() {
  const key = new Map();
  const dir = path.join(ROOT, 'packs');
  for (const f of readdirSync(dir).filter((n) => n.endsWith('.json'))) {
    const pack = JSON.parse(readFileSync(path.join(dir, f), 'utf8'));
    for (const q of Array.isArray(pack.questions) ? pack.questions : []) key.set(q.text, q.options[q.answer]);
  }
  return key;
}

/** Settings for a short game: four questions, no bonus rounds, short clocks. */
const SETTINGS = {
  num_questions: QUESTIONS, question_time: 12, reveal_time: 3, answer_lock_seconds: 1, auto_advance: true,
  banter: 'lively', hold_for_drops: 'off',
  ...Object.fromEntries(['binary', 'draw', 'fillin', 'guesswho', 'lie', 'music', 'number', 'oddone', 'potato', 'race', 'reveal', 'wager', 'wipeout']
    .map((k) => [`bonus_${k}`, false])),
};

describe('a whole game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[]}[]} */
  let phones = [];
  const key = answer_key();

  before(async () => {
    browser = await launch();
    host = await open_host(browser);
    await host.page.evaluate((s) => window.ploverly_host.socket.send({ type: 'settings', settings: s }), SETTINGS);
    await host.page.waitForFunction((n) => window.ploverly_host.state.settings.num_questions === n, QUESTIONS);
    for (const name of ['Ann', 'Ben', 'Cat']) phones.push({ name, ...await join_phone(browser, host.code, name) });
    await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 3);
  });
  after(async () => { await browser?.close(); });

  const phone = (name) => phones.find((p) => p.name === name);

  /** Waits for question `n` on the big screen and on every phone; returns its text. */
  async function question(n) {
    await host.page.waitForFunction((i) => document.getElementById('game-body')?.dataset.screen === 'question'
      && document.getElementById('game-step')?.textContent === `Question ${i} of 4`, n, { timeout: 20000 });
    const text = await host.page.textContent('#q-text');
    for (const p of phones) {
      await p.page.waitForFunction((t) => document.getElementById('phone-q-text')?.textContent === t, text, { timeout: 15000 });
    }
    return text;
  }

  /** The index of the right (or a wrong) option on this phone's current question. */
  async function option_on(page, text, right) {
    const want = key.get(text);
    assert.ok(want !== undefined, `question not found in the shipped packs: ${text}`);
    const options = await page.$$eval('button.answer', (bs) => bs.map((b) => ({
      text: b.querySelector('.opt-text')?.textContent ?? '', removed: b.classList.contains('removed'),
    })));
    const i = options.findIndex((o) => !o.removed && (right ? o.text === want : o.text !== want));
    assert.ok(i >= 0, `no ${right ? 'right' : 'wrong'} option to tap`);
    return i;
  }

  /** Taps an option once the reading time is over and waits for "locked in". */
  async function answer(p, text, right) {
    const i = await option_on(p.page, text, right);
    await p.page.click(`button.answer[data-index="${i}"]:not([disabled])`, { timeout: 10000 });
    // The last answer closes the question: its reveal may replace "locked in" at once.
    await p.page.waitForSelector('#screen-game[data-locked="true"], #screen-game[data-screen="reveal"]');
    return i;
  }

  async function reveal_everywhere() {
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'reveal', null, { timeout: 20000 });
    for (const p of phones) await p.page.waitForSelector('#reveal-verdict', { timeout: 15000 });
  }

  it('plays from Start to the podium and every review', async () => {
    // ---- titles, countdown, first question
    await host.page.click('#start');
    await host.page.waitForSelector('#game-titles:not([hidden])');
    await screenshot(host.page, 'game-host-titles.png');
    await check_a11y(host.page, 'host: opening titles');
    // The page reports the titles done by itself; the countdown follows at once, not after the 14 s time-out.
    const titles_at = Date.now();
    await phones[0].page.waitForSelector('.countdown-overlay:not([hidden])', { timeout: 12000 });
    assert.ok(Date.now() - titles_at < 10000, 'countdown came only after the server gave up on the titles');
    await screenshot(phones[0].page, 'game-phone-countdown.png');
    await check_a11y(phones[0].page, 'phone: countdown');

    let text = await question(1);
    await screenshot(host.page, 'game-host-question.png');
    await check_a11y(host.page, 'host: question');
    for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
      await host.page.setViewportSize(size);
      await check_no_scroll(host.page, `host question at ${size.width}x${size.height}`);
    }
    await host.page.setViewportSize({ width: 1600, height: 900 });
    const ann = phone('Ann');
    await screenshot(ann.page, 'game-phone-question.png');
    await check_a11y(ann.page, 'phone: question');

    // ---- Q1: Ann takes the 50/50, then everyone answers
    const options = await ann.page.locator('button.answer').count();
    await ann.page.click('#use-5050');
    if (options >= 3) {
      await ann.page.waitForFunction((n) => document.querySelectorAll('button.answer.removed').length === n - 2, options);
      await ann.page.waitForSelector('#use-5050', { state: 'hidden' });
      // Only the right answer and one wrong one are left, and the right one is among them.
      assert.equal(await ann.page.locator('button.answer:not(.removed)').count(), 2);
      await option_on(ann.page, text, true);
    } else {
      await ann.page.waitForFunction(() => /only two answers/.test(document.getElementById('below-line')?.textContent ?? ''));
    }
    await screenshot(ann.page, 'game-phone-5050.png');
    await check_a11y(ann.page, 'phone: after the 50/50');
    await answer(ann, text, true);
    await host.page.waitForFunction(() => document.getElementById('answered-count')?.dataset.answered === '1');
    // The face that lights up is Ann's.
    const ann_pid = await ann.page.evaluate(() => window.ploverly_play.state.identity.pid);
    assert.deepEqual(await host.page.$$eval('.answered-faces li.in', (n) => n.map((x) => x.dataset.pid)), [ann_pid]);
    await screenshot(ann.page, 'game-phone-locked.png');
    await check_a11y(ann.page, 'phone: locked in');
    await answer(phone('Ben'), text, true);
    await answer(phone('Cat'), text, false);
    await reveal_everywhere();
    await screenshot(host.page, 'game-host-reveal.png');
    await check_a11y(host.page, 'host: reveal');
    assert.match(await host.page.textContent('#reveal-got'), /Ann/);
    assert.ok(await host.page.locator('.reveal-option.right').count() === 1, 'one option marked right');
    assert.match(await ann.page.textContent('#reveal-verdict'), /Right/);
    assert.match(await ann.page.textContent('#reveal-gain'), /^\+\d/);
    assert.match(await phone('Cat').page.textContent('#reveal-verdict'), /Not this time/);
    for (const p of phones) {
      await screenshot(p.page, `game-phone-reveal-${p.name}.png`);
      await check_a11y(p.page, `phone ${p.name}: reveal`);
    }
    await host.page.waitForFunction(() => window.ploverly_host.sounds.played.includes('reveal'));

    // ---- Q2: Ben answers, reloads, and comes back to the same question with his answer locked
    text = await question(2);
    const ben = phone('Ben');
    const chosen = await answer(ben, text, false);
    await ben.page.reload();
    await ben.page.waitForFunction((t) => document.getElementById('phone-q-text')?.textContent === t, text, { timeout: 15000 });
    await ben.page.waitForSelector('#screen-game[data-locked="true"]');
    assert.equal(await ben.page.getAttribute('button.answer.chosen', 'data-index'), String(chosen));
    assert.equal(await ben.page.locator('button.answer:not([disabled])').count(), 0, 'no second answer offered');
    await screenshot(ben.page, 'game-phone-reloaded-locked.png');
    await check_a11y(ben.page, 'phone: back after a reload, locked');
    await answer(ann, text, true);
    await answer(phone('Cat'), text, false);
    await reveal_everywhere();
    await host.page.waitForSelector('.board-row .move.up, .board-row .move.down, .board-row .move.same');

    // ---- Q3: the big screen reloads mid-question: the game pauses, the host lands on it, resumes
    text = await question(3);
    await answer(ann, text, true);
    await host.page.reload();
    await host.page.waitForSelector('#game-paused:not([hidden])', { timeout: 15000 });
    assert.equal(await host.page.textContent('#q-text'), text, 'the host is back on the same question');
    assert.equal(await host.page.evaluate(() => document.activeElement?.id), 'game-resume', 'focus moved into the paused dialog');
    for (const p of phones) await p.page.waitForSelector('#phone-paused:not([hidden])');
    await screenshot(host.page, 'game-host-paused.png');
    await check_a11y(host.page, 'host: paused');
    await screenshot(phones[1].page, 'game-phone-paused.png');
    await check_a11y(phones[1].page, 'phone: paused');
    const left_paused = Number(await host.page.textContent('#clock-number'));
    await host.page.waitForTimeout(1500);
    assert.equal(Number(await host.page.textContent('#clock-number')), left_paused, 'the clock stands still while paused');
    await host.page.click('#game-resume');
    await host.page.waitForSelector('#game-paused', { state: 'hidden' });
    for (const p of phones) await p.page.waitForSelector('#phone-paused', { state: 'hidden' });
    await answer(ben, text, true);
    await answer(phone('Cat'), text, false);
    await reveal_everywhere();

    // ---- Q4, the last one; the big screen is muted before the end
    text = await question(4);
    await host.page.click('#game-mute');
    assert.equal(await host.page.getAttribute('#game-mute', 'aria-pressed'), 'true');
    // Cat turns her phone sideways.
    const cat = phone('Cat');
    await cat.page.setViewportSize({ width: 740, height: 360 });
    await screenshot(cat.page, 'game-phone-question-landscape.png');
    await check_a11y(cat.page, 'phone: question in landscape');
    assert.ok(await cat.page.evaluate(() => document.documentElement.scrollWidth <= innerWidth), 'no sideways scrolling in landscape');
    await answer(ann, text, true);
    await answer(ben, text, false);
    await answer(cat, text, false);
    await reveal_everywhere();
    await cat.page.setViewportSize({ width: 390, height: 844 });
    await check_a11y_themes(host.page, 'host: last reveal');

    // ---- podium and reviews
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 20000 });
    const started_before = await host.page.evaluate(() => window.ploverly_host.sounds.started);
    await host.page.waitForFunction(() => window.ploverly_host.sounds.played.includes('gameover'));
    assert.equal(await host.page.evaluate(() => window.ploverly_host.sounds.started), started_before, 'a muted screen plays nothing');
    assert.match(await host.page.textContent('.over-title'), /^Ann wins!$/);
    assert.equal(await host.page.textContent('.podium .place-1 .podium-name'), 'Ann');
    await host.page.waitForSelector('#reel-card .card-headline');
    await screenshot(host.page, 'game-host-podium.png');
    await check_a11y_themes(host.page, 'host: podium');
    for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
      await host.page.setViewportSize(size);
      await check_no_scroll(host.page, `host podium at ${size.width}x${size.height}`);
      await screenshot(host.page, `game-host-podium-${size.width}.png`);
    }
    await host.page.setViewportSize({ width: 1600, height: 900 });

    for (const p of phones) {
      await p.page.waitForSelector('#review-verdict', { timeout: 15000 });
      await screenshot(p.page, `game-phone-review-${p.name}.png`);
      await check_a11y_themes(p.page, `phone ${p.name}: review`);
    }
    assert.match(await ann.page.textContent('#over-place'), /^You came 1st of 3$/);
    assert.equal(await ann.page.textContent('#review-verdict'), 'Not one wrong. Insufferable.');
    assert.match(await phone('Cat').page.textContent('#over-place'), /^You came 3rd of 3$/);
    assert.equal(await phone('Cat').page.locator('#review-mistakes li').count(), QUESTIONS, 'Cat sees every mistake');
    // A phone at the smallest size the game supports keeps the review readable without sideways scrolling.
    await phone('Cat').page.setViewportSize({ width: 360, height: 640 });
    const wide = await phone('Cat').page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 360, `review is ${wide}px wide on a 360px phone`);

    // ---- back to the lobby
    await host.page.click('#back-to-lobby');
    await host.page.waitForSelector('#game-stage', { state: 'hidden' });
    await host.page.waitForSelector('#start', { state: 'visible' });
    for (const p of phones) {
      await p.page.click('#back-lobby');
      await p.page.waitForSelector('#screen-lobby:not([hidden])');
    }

    for (const p of [host, ...phones]) assert.deepEqual(p.errors, [], 'no errors in the page console');
  });
});
