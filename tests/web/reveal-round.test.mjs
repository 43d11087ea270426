// Slow Reveal in a real game in Chromium against the real server, with the big screen and three
// phones, the settings forcing the round into the plan and mirroring the picture on the phones.
// Every phase is checked with axe and for overflow on a 360 px phone, and saved under
// test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, game_room, screenshot, check_a11y, check_no_scroll } from './helpers.mjs';

const OFF = ['binary', 'draw', 'fillin', 'guesswho', 'lie', 'music', 'number', 'oddone', 'potato', 'race', 'wager', 'wipeout'];
const SETTINGS = {
  num_questions: 1, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_reveal: true, count_reveal: 1, reveal_secs: 20, reveal_to_phones: true,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

/** The pixel width of the picture a page is drawing (0 when none). */
const drawn_width = (page, sel) => page.$eval(sel, (img) => /** @type {HTMLImageElement} */ (img).naturalWidth).catch(() => 0);

describe('Slow Reveal in a real game', () => {
  let browser;
  let host;
  let phones = [];
  let both;
  /** The clear picture the first game ended on, for the crowded screen. */
  let clear_src = '';

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.reveal_secs === 20));
  });
  after(async () => { await browser?.close(); });

  it('clears the picture on the server\'s clock, refuses a blind tap, and shows who got it when', async () => {
    const [ann, ben, cat] = phones;
    await host.page.click('#start');
    await host.page.waitForFunction(() => document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent === 'Slow Reveal',
      null, { timeout: 30000, polling: 100 });
    await both('Slow Reveal rules card', 'reveal-rules');

    await host.page.waitForSelector('.reveal-round-screen #reveal-picture', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('button.reveal-answer:not([disabled])');
    assert.equal(await ann.page.locator('button.reveal-answer').count(), 6);
    assert.equal(await host.page.textContent('#reveal-answered'), '0 of 3 guessed');

    // A tap the moment the options appear is refused, and the guess is not used up.
    await ann.page.click('button.reveal-answer[data-index="0"]');
    await ann.page.waitForSelector('#reveal-lock:has-text("Hold on")', { timeout: 3000 });
    assert.equal(await ann.page.locator('button.reveal-answer:not([disabled])').count(), 6);

    // The screens draw only the coarse stage they were sent.
    await host.page.waitForFunction(() => document.getElementById('reveal-picture')?.complete);
    const first = await drawn_width(host.page, '#reveal-picture');
    assert.ok(first > 0 && first <= 12, `the first stage is a few blocks across (${first})`);
    await both('Slow Reveal guessing', 'reveal-guessing', cat);

    // A few stages on, the picture is finer but still not the clear one.
    await host.page.waitForFunction(() => parseInt(document.getElementById('reveal-uncovered')?.textContent ?? '0', 10) >= 25,
      null, { timeout: 15000, polling: 100 });
    const later = await drawn_width(host.page, '#reveal-picture');
    assert.ok(later > first && later <= 120, `a finer stage, still coarse (${later})`);
    assert.ok(await drawn_width(cat.page, '#reveal-phone-picture') <= 120, 'the phone has only the stage too');

    await ann.page.click('button.reveal-answer[data-index="0"]');
    await ann.page.waitForSelector('#reveal-lock:has-text("Locked in at")');
    await host.page.waitForFunction(() => document.getElementById('reveal-answered')?.textContent === '1 of 3 guessed');
    await cat.page.click('button.reveal-answer[data-index="1"]');
    await cat.page.waitForSelector('button.reveal-answer.chosen[data-index="1"]');
    await both('Slow Reveal locked in', 'reveal-locked', cat);

    // The small phone reloads: it comes back to the round with its guess standing.
    await cat.page.reload();
    await cat.page.waitForSelector('button.reveal-answer.chosen[data-index="1"]', { timeout: 10000 });
    assert.equal(await cat.page.locator('button.reveal-answer:not([disabled])').count(), 0);
    await check_a11y(cat.page, 'phone back in Slow Reveal');
    await check_no_scroll(cat.page, 'phone back in Slow Reveal');

    // The big screen reloads too: it comes back to the picture as far as it has cleared.
    await host.page.reload();
    await host.page.waitForSelector('.reveal-round-screen #reveal-picture', { timeout: 10000 });
    await host.page.waitForFunction(() => document.getElementById('reveal-answered')?.textContent === '2 of 3 guessed');
    await host.page.waitForFunction(() => document.getElementById('reveal-picture')?.complete);
    const back = await drawn_width(host.page, '#reveal-picture');
    assert.ok(back >= later && back <= 120, `the stage reached, still coarse (${back})`);

    // The last guess: the result comes at once with the clear picture.
    await ben.page.click('button.reveal-answer[data-index="2"]');
    await host.page.waitForSelector('.reveal-round-result', { timeout: 5000 });
    await host.page.waitForFunction(() => document.getElementById('reveal-clear')?.complete);
    assert.ok(await drawn_width(host.page, '#reveal-clear') > 120, 'the clear picture at last');
    clear_src = await host.page.getAttribute('#reveal-clear', 'src') ?? '';
    assert.equal(await host.page.locator('#reveal-rows .reveal-row').count(), 3);
    const answer = await host.page.textContent('#reveal-answer strong');
    const right = await host.page.getAttribute('.reveal-round-result .q-option.right', 'data-index');
    assert.equal(await host.page.textContent(`.reveal-round-result .q-option[data-index="${right}"] .opt-text`), answer);
    for (const [i, p] of phones.entries()) {
      await p.page.waitForSelector('#reveal-phone-result');
      const ok = String(i === 0 ? 0 : i === 1 ? 2 : 1) === right;
      assert.equal(await p.page.textContent('.reveal-verdict'), ok ? '✅ Right!' : '❌ Not this time', p.name);
      assert.match(await p.page.textContent('#reveal-when') ?? '', /^You guessed at \d+% uncovered$/);
      if (!ok) assert.equal(await p.page.textContent('.reveal-gain'), '+0 points');
    }
    assert.ok(await host.page.isVisible('#game-next'), 'Next is offered on the result');
    await both('Slow Reveal result', 'reveal-result', cat);

    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 60000 });
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, [], p.name ?? 'host');
  });

  it('fits the big screen at 1280 × 720 with forty guesses and long names', async () => {
    const page = host.page;
    await page.setViewportSize({ width: 1280, height: 720 });
    const options = ['The Leaning Tower of Pisa', 'A lighthouse in a storm', 'Kettle', 'Tractor', 'The Moon', 'An owl'];
    const image = clear_src;
    const board = Array.from({ length: 40 }, (_, i) => ({ pid: `p${i}`, name: `Player with a long name ${i}`, score: 1000 - i, team: null }));
    await page.evaluate(({ options, board }) => window.ploverly_host.game.handle({
      type: 'reveal_prompt', text: 'Who or what is this?', options, pack: 'Picture Reveal', time: 20, secs: 20, lockout: 0.12,
      stage: 0, stages: 8, pct: 0, answered: 0, players: 40, image: '',
    }), { options, board });
    await page.waitForSelector('.reveal-round-screen');
    await check_no_scroll(page, 'host: Slow Reveal guessing at 1280x720');
    const results = board.map((b, i) => ({ name: b.name, pct: 12 + i, correct: i % 3 === 0, gained: i % 3 === 0 ? 900 - i : 0, pick: options[i % 6] }));
    await page.evaluate(({ options, board, results, image }) => window.ploverly_host.game.handle({
      type: 'reveal_result', answer: options[1], correct: 1, options, image, results, leaderboard: board, last: false,
    }), { options, board, results, image });
    await page.waitForSelector('.reveal-round-result');
    assert.equal(await page.locator('#reveal-rows .reveal-row').count(), 8);
    assert.equal(await page.textContent('.reveal-more'), 'and 32 more');
    await screenshot(page, 'bonus-host-reveal-result-40.png');
    await check_no_scroll(page, 'host: Slow Reveal result with 40 players at 1280x720');
    await check_a11y(page, 'host: Slow Reveal result with 40 players');
  });
});
