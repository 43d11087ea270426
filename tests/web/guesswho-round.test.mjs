// Guess Who in real Chromium against the real server: the big screen and three phones play one
// game whose only bonus round is Guess Who. Clues arrive one at a time (the page holds no clue
// the server has not released), an early right guess scores more than a later one, a wrong
// guess is final, everyone guessing brings the result at once, and a big screen reloaded mid-round
// comes back to the clues so far. Every phase is checked with axe, a 360 px phone for overflow,
// and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, game_room, check_a11y } from './helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const OFF = ['binary', 'draw', 'fillin', 'lie', 'music', 'number', 'oddone', 'reveal', 'wager', 'wipeout', 'race', 'potato'];
const SETTINGS = {
  num_questions: 1, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_guesswho: true, count_guesswho: 1, guesswho_clue_secs: 4,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

/** Every shipped guess-who item, found again by its set of options. */
function shipped_item(options) {
  const key = [...options].sort().join('|');
  for (const f of readdirSync(path.join(ROOT, 'packs')).filter((n) => n.endsWith('.json'))) {
    const pack = JSON.parse(readFileSync(path.join(ROOT, 'packs', f), 'utf8'));
    for (const it of Array.isArray(pack.guesswho) ? pack.guesswho : []) {
      if ([...it.options].sort().join('|') === key) return it;
    }
  }
  return null;
}

describe('Guess Who in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  let phones = [];
  let both;

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.guesswho_clue_secs === 4));
  });
  after(async () => { await browser?.close(); });

  it('plays the round: clues on the clock, one final guess each, the result at once', async () => {
    const [ann, ben, cat] = phones;
    await host.page.click('#start');
    await host.page.waitForFunction(() => document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent === 'Guess Who', null, { timeout: 30000 });
    await cat.page.waitForSelector('.rules-overlay:not([hidden]) .rules-title:has-text("Guess Who")');
    await both('Guess Who rules card', 'guesswho-rules');

    await host.page.waitForSelector('.guesswho-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('button.guesswho-answer:not([disabled])');
    const options = await host.page.$$eval('.gw-options .opt-text', (ns) => ns.map((n) => n.textContent ?? ''));
    const item = shipped_item(options);
    assert.ok(item, `the item on screen is a shipped one: ${options}`);
    const clues = item.clues.slice(0, 6);
    const right = options.indexOf(item.options[item.answer]);
    const wrong = (right + 1) % 4;

    // Only the first clue is anywhere on the page; the others are numbered blanks.
    assert.equal(await host.page.locator('#guesswho-clues li:not(.hidden)').count(), 1);
    assert.equal(await host.page.locator('#guesswho-clues li').count(), clues.length);
    assert.equal(await host.page.textContent('#guesswho-clues li[data-clue="1"] .gw-clue-text'), clues[0]);
    assert.equal(await cat.page.textContent('#guesswho-latest'), clues[0]);
    for (const p of [host, ...phones]) {
      const page_text = await p.page.evaluate(() => document.documentElement.outerHTML);
      for (const later of clues.slice(1)) assert.ok(!page_text.includes(later), `a later clue is already on a page: ${later}`);
    }
    assert.equal(await host.page.textContent('#guesswho-answered'), '0 of 3 guessed');
    assert.match(await host.page.textContent('#guesswho-worth') ?? '', /^Clue 1 of \d · a right guess is worth 1,200$/);
    assert.equal(await host.page.locator('.gw-options .q-option .opt-letter').count(), 4, 'a letter on every option');
    await both('Guess Who, first clue', 'guesswho-first-clue');

    // Ann knows it at once.
    await ann.page.click(`button.guesswho-answer[data-index="${right}"]`);
    await ann.page.waitForSelector(`button.guesswho-answer.chosen[data-index="${right}"]`);
    assert.equal(await ann.page.textContent('#guesswho-lock'), '🔒 Locked in on clue 1 — worth 1,200 if right');
    assert.equal(await ann.page.locator('button.guesswho-answer:not([disabled])').count(), 0, 'one guess only');
    await host.page.waitForFunction(() => document.getElementById('guesswho-answered')?.textContent === '1 of 3 guessed');

    // The second clue comes on the server's clock, to every screen.
    await host.page.waitForSelector('#guesswho-clues li[data-clue="2"]:not(.hidden)', { timeout: 8000 });
    assert.equal(await host.page.textContent('#guesswho-clues li[data-clue="2"] .gw-clue-text'), clues[1]);
    await cat.page.waitForFunction((t) => document.getElementById('guesswho-latest')?.textContent === t, clues[1]);
    assert.equal(await cat.page.textContent('.gw-earlier li'), clues[0]);
    assert.ok(!(await host.page.evaluate(() => document.documentElement.outerHTML)).includes(clues[2]), 'clue 3 is not out yet');
    await both('Guess Who, second clue', 'guesswho-second-clue');

    // Cat is wrong; it is final.
    await cat.page.click(`button.guesswho-answer[data-index="${wrong}"]`);
    await cat.page.waitForSelector('#guesswho-lock:has-text("Locked in on clue 2")');
    await both('Guess Who, locked in', 'guesswho-locked');

    // The big screen reloads mid-round: it comes back to the clues so far and the count.
    await host.page.reload();
    await host.page.waitForSelector('#guesswho-clues li[data-clue="2"]:not(.hidden)', { timeout: 10000 });
    assert.equal(await host.page.textContent('#guesswho-clues li[data-clue="1"] .gw-clue-text'), clues[0]);
    assert.equal(await host.page.textContent('#guesswho-answered'), '2 of 3 guessed');
    await check_a11y(host.page, 'host: Guess Who after a reload');

    // Ben gets it later: everyone is in, so the result comes at once.
    await ben.page.click(`button.guesswho-answer[data-index="${right}"]`);
    await host.page.waitForSelector('.guesswho-result', { timeout: 3000 });
    assert.equal(await host.page.textContent('#guesswho-answer strong'), options[right]);
    assert.equal(await host.page.getAttribute('.guesswho-result .q-option.right', 'data-index'), String(right));
    assert.equal(await host.page.locator('.gw-timeline > li').count(), clues.length, 'every clue on the result');
    for (const [i, c] of clues.entries()) assert.equal(await host.page.textContent(`.gw-timeline > li[data-clue="${i + 1}"] .gw-clue-text`), c);
    assert.deepEqual(await host.page.$$eval('.gw-timeline > li[data-clue="1"] .gw-guessers .gw-name', (ns) => ns.map((n) => n.textContent)), ['Ann']);

    await ann.page.waitForSelector('#guesswho-phone-result');
    assert.equal(await ann.page.textContent('.reveal-verdict'), '✅ Right on clue 1!');
    assert.equal(await ann.page.textContent('.reveal-gain'), '+1,200 points');
    await ben.page.waitForSelector('#guesswho-phone-result');
    assert.match(await ben.page.textContent('.reveal-verdict') ?? '', /^✅ Right on clue [2-6]!$/);
    const ben_gain = Number((await ben.page.textContent('.reveal-gain'))?.replace(/[^0-9]/g, ''));
    assert.ok(ben_gain >= 250 && ben_gain < 1200, `a later right guess scores less: ${ben_gain}`);
    await cat.page.waitForSelector('#guesswho-phone-result');
    assert.equal(await cat.page.textContent('.reveal-verdict'), '❌ Not this time');
    assert.equal(await cat.page.textContent('.reveal-gain'), '+0 points');
    await both('Guess Who result', 'guesswho-result');

    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 60000, polling: 200 });
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});
