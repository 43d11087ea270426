// Odd One Out in real Chromium against the real server: the big screen and three phones play
// two sets back to back, each with its own rules card; a phone reloads mid-set and comes back
// with its tap locked in and the time left. Every phase is checked with axe, on a 360 px phone
// for overflow and on the big screen for scrolling, and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, game_room, check_a11y, check_a11y_themes, check_no_scroll } from './helpers.mjs';

const LOCKED_IN = '🔒 Locked in — waiting for the others…';
const OFF = ['binary', 'draw', 'fillin', 'guesswho', 'lie', 'music', 'number', 'potato', 'race', 'reveal', 'wager', 'wipeout'];
const SETTINGS = {
  num_questions: 1, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_oddone: true, count_oddone: 2, oddone_secs: 12,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

describe('Odd One Out in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  let phones = [];
  let both;

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.count_oddone === 2));
  });
  after(async () => { await browser?.close(); });

  /** The rules card of a set, on the big screen and every phone. */
  async function rules_card(name) {
    await host.page.waitForSelector('.rules-overlay:not([hidden])', { timeout: 30000 });
    assert.equal(await host.page.textContent('.rules-overlay .rules-title'), 'Odd One Out');
    for (const p of phones) {
      await p.page.waitForSelector('.rules-overlay:not([hidden]) .rules-title');
      assert.equal(await p.page.textContent('.rules-overlay .rules-title'), 'Odd One Out');
    }
    assert.equal(await phones[2].page.locator('.rules-overlay .rules-list li').count(), 3);
    await both('Odd One Out rules card', name);
  }

  /** The set's four options are up and open on every phone. */
  async function prompt_up() {
    await host.page.waitForSelector('.oddone-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('button.oddone-answer:not([disabled])');
    assert.equal(await host.page.locator('.oddone-screen .q-option').count(), 4);
  }

  /** Which option the big screen marks as the odd one, and its text. */
  async function odd_one() {
    await host.page.waitForSelector('.oddone-result', { timeout: 20000 });
    const right = await host.page.getAttribute('.oddone-result .q-option.right', 'data-index');
    const shown = await host.page.textContent(`.oddone-result .q-option[data-index="${right}"] .opt-text`);
    assert.equal(shown, await host.page.textContent('#oddone-answer strong'), 'the marked option is the one named');
    return right;
  }

  it('plays two sets back to back, each with its own card, and comes back to a reloaded phone', async () => {
    const [ann, ben, cat] = phones;
    await host.page.click('#start');

    // ---- the first set: everyone taps, the result comes at once
    await rules_card('oddone-rules');
    await prompt_up();
    assert.equal(await host.page.textContent('#oddone-answered'), '0 of 3 answered');
    // Shape, letter and colour on every option, and thumb-sized buttons on the small phone.
    const looks = await cat.page.$$eval('button.oddone-answer', (bs) => bs.map((b) => ({
      shape: b.querySelector('.opt-shape')?.textContent ?? '', letter: b.querySelector('.opt-letter')?.textContent ?? '',
      bg: getComputedStyle(b).backgroundColor, h: b.getBoundingClientRect().height, w: b.getBoundingClientRect().width,
    })));
    assert.deepEqual(looks.map((l) => l.letter), ['A', 'B', 'C', 'D']);
    assert.equal(new Set(looks.map((l) => l.shape)).size, 4, 'four different shapes');
    assert.equal(new Set(looks.map((l) => l.bg)).size, 4, 'four different colours');
    for (const l of looks) assert.ok(l.h >= 44 && l.w >= 44, `a 44 px target (${l.w}x${l.h})`);
    await both('Odd One Out options', 'oddone-prompt');
    await check_a11y_themes(cat.page, 'phone: Odd One Out options');
    await check_no_scroll(host.page, 'host: Odd One Out options');

    await ann.page.click('button.oddone-answer[data-index="0"]');
    await ann.page.waitForSelector('button.oddone-answer.chosen[data-index="0"]');
    await host.page.waitForFunction(() => document.getElementById('oddone-answered')?.textContent === '1 of 3 answered');
    await cat.page.click('button.oddone-answer[data-index="1"]');
    await cat.page.waitForSelector('#oddone-lock:has-text("Locked in")');
    assert.equal(await cat.page.locator('button.oddone-answer:not([disabled])').count(), 0, 'one tap locks every option');
    await both('Odd One Out locked in', 'oddone-locked');

    await ben.page.click('button.oddone-answer[data-index="2"]');
    const right = await odd_one();
    const tapped = { Ann: '0', Ben: '2', Cat: '1' };
    for (const p of phones) {
      await p.page.waitForSelector('#oddone-phone-result');
      const hit = tapped[p.name] === right;
      assert.equal(await p.page.textContent('.reveal-verdict'), hit ? '✅ You spotted it!' : '❌ Not that one', p.name);
      assert.equal(await p.page.textContent('.reveal-gain'), hit ? '+350 points' : '+0 points', p.name);
      assert.equal(await p.page.textContent('.reveal-answer strong'), await host.page.textContent('#oddone-answer strong'));
    }
    assert.ok(await host.page.isVisible('#game-next'), 'Next is offered on the result');
    await both('Odd One Out result', 'oddone-result');
    await check_a11y_themes(host.page, 'host: Odd One Out result');
    await check_no_scroll(host.page, 'host: Odd One Out result');

    // ---- the second set: its own card; Ann taps, then her page reloads
    await rules_card('oddone-rules-2');
    await prompt_up();
    await ann.page.click('button.oddone-answer[data-index="3"]');
    await ann.page.waitForSelector('button.oddone-answer.chosen[data-index="3"]');
    await ann.page.reload();
    await ann.page.waitForSelector('button.oddone-answer.chosen[data-index="3"]', { timeout: 10000 });
    assert.equal(await ann.page.textContent('#oddone-lock'), LOCKED_IN);
    assert.equal(await ann.page.locator('button.oddone-answer:not([disabled])').count(), 0);
    const left = parseInt(await ann.page.textContent('#oddone-time') ?? '', 10);
    assert.ok(left >= 1 && left < 12, `the time left after the reload (${left}s), not the whole set`);
    await check_a11y(ann.page, 'phone: back in Odd One Out with the tap locked in');

    // Nobody else taps: the clock closes the set.
    await odd_one();
    await cat.page.waitForSelector('#oddone-phone-result');
    assert.equal(await cat.page.textContent('.reveal-verdict'), 'No answer this time');
    assert.equal(await cat.page.textContent('.reveal-gain'), '+0 points');
    await ann.page.waitForSelector('#oddone-phone-result');
    assert.notEqual(await ann.page.textContent('.reveal-verdict'), 'No answer this time', 'the tap before the reload counted');
    await both('Odd One Out result, nobody else answered', 'oddone-result-quiet');

    // Then the plan goes on: the question, and the end of the game.
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 60000 });
    assert.equal(await host.page.locator('.rules-overlay:not([hidden])').count(), 0);
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});
