// One game in real Chromium against the real server with the big screen and three phones, the
// settings forcing the Wager and Lie Detector into the plan. Each round is played the way people
// would, whatever order the plan puts them in; every phase is checked with axe, checked for
// overflow on a 360 px phone and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, game_room } from './helpers.mjs';

const OFF = ['binary', 'draw', 'fillin', 'music', 'number', 'oddone', 'reveal', 'wipeout', 'race', 'potato', 'guesswho'];
const SETTINGS = {
  num_questions: 2, question_time: 6, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', shuffle_answers: false,
  bonus_wager: true, count_wager: 1, wager_bet_secs: 12,
  bonus_lie: true, count_lie: 1, lie_write_secs: 30, lie_pick_secs: 20,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};
/** A lie that looks like markup: it must reach every screen as plain text. */
const MARKUP_LIE = '<b>pinkness</b><img src=x onerror=alert(1)>';

describe('Wager and Lie Detector in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  let phones = [];
  /** Screenshots of the big screen and a phone, both checked with axe, the phone for overflow. */
  let both;
  const small = () => phones[2];

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.lie_write_secs === 30));
  });
  after(async () => { await browser?.close(); });

  async function play_wager() {
    await both('Wager rules card', 'wager-rules');
    await host.page.waitForSelector('.wager-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('#wager-phone .stake-button');
    assert.equal(await host.page.textContent('#wager-staked'), '0 of 3 have bet');
    assert.equal(await small().page.locator('.stake-button').count(), 3);
    await both('Wager betting', 'wager-bet');

    // Ann changes her mind; the last tap counts and she is counted once.
    await phones[0].page.click('.stake-button[data-amount="300"]');
    await phones[0].page.click('.stake-button[data-amount="500"]');
    await phones[0].page.waitForSelector('.stake-button.chosen[data-amount="500"]');
    await phones[1].page.click('.stake-button[data-amount="100"]');
    await host.page.waitForFunction(() => document.getElementById('wager-staked')?.textContent === '2 of 3 have bet');
    await phones[1].page.waitForSelector('#wager-status:has-text("100 points on it")');
    await both('Wager, staked and waiting', 'wager-staked', phones[1]);

    // Cat never bets: the bet timer serves the question, and she plays for 100.
    for (const p of phones) await p.page.waitForSelector('.stake-line', { timeout: 20000 });
    assert.match(await phones[0].page.textContent('.stake-line') ?? '', /500/);
    assert.match(await small().page.textContent('.stake-line') ?? '', /100/);
    await both('Wager question', 'wager-question');
    for (const p of phones) await p.page.click('button.answer[data-index="0"]:not([disabled])', { timeout: 10000 });

    await host.page.waitForSelector('#wager-results', { timeout: 10000 });
    const right = await host.page.locator('.reveal-option.right').getAttribute('data-index');
    const won = right === '0';
    for (const [p, stake] of [[phones[0], 500], [phones[1], 100], [phones[2], 100]]) {
      await p.page.waitForSelector('#reveal-gain');
      assert.equal(await p.page.textContent('#reveal-gain'), won ? `+${stake} points` : `−${stake} points`, p.name);
    }
    assert.equal(await host.page.locator('#wager-results .wager-row').count(), 3);
    assert.equal(await host.page.locator(`#wager-results .wager-row.${won ? 'won' : 'lost'}`).count(), 3);
    await both('Wager reveal', 'wager-reveal');
  }

  async function play_lie() {
    await both('Lie Detector rules card', 'lie-rules');
    await host.page.waitForSelector('.lie-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('#lie-input');
    const fact = await host.page.textContent('#lie-host-fact');
    assert.ok(fact && fact.includes('___'), 'the fact shows its blank');
    await both('Lie Detector writing', 'lie-write');

    // An empty lie is refused with the reason, and the box stays.
    await small().page.click('#lie-send');
    await small().page.waitForSelector('#lie-status.refused');
    assert.equal(await small().page.textContent('#lie-status'), 'Type something first — anything believable!');
    await both('Lie Detector, refused', 'lie-refused');

    await phones[0].page.fill('#lie-input', MARKUP_LIE);
    await phones[0].page.click('#lie-send');
    await phones[0].page.waitForSelector('#lie-waiting');
    await host.page.waitForFunction(() => document.getElementById('lie-count')?.textContent === '1 of 3 lies written');
    await both('Lie Detector, written and waiting', 'lie-written', phones[0]);
    await phones[1].page.fill('#lie-input', 'a wobble');
    await phones[1].page.click('#lie-send');
    await small().page.fill('#lie-input', 'a stampede');
    await small().page.click('#lie-send');

    // Everybody has written: picking opens at once.
    for (const p of phones) await p.page.waitForSelector('button.lie-option', { timeout: 5000 });
    const shown = (/** @type {import('playwright-core').Page} */ pg, sel) => pg.$$eval(sel, (ns) => ns.map((n) => n.textContent));
    const host_options = await shown(host.page, '.lie-host-option');
    assert.ok(host_options.includes(MARKUP_LIE), 'the host lists every lie, as typed');
    assert.equal(await host.page.locator('.lie-host-options b, .lie-host-options img').count(), 0, 'typed markup stays text');
    const anns = await shown(phones[0].page, 'button.lie-option .opt-text');
    assert.ok(!anns.includes(MARKUP_LIE), 'Ann is never offered her own lie');
    assert.equal(anns.length, host_options.length - 1);
    assert.ok((await shown(phones[1].page, 'button.lie-option .opt-text')).includes(MARKUP_LIE));
    await both('Lie Detector picking', 'lie-pick');

    // Ben and Cat fall for Ann's lie; Ann picks whatever comes first.
    await phones[1].page.locator('button.lie-option', { hasText: MARKUP_LIE }).click();
    await small().page.locator('button.lie-option', { hasText: MARKUP_LIE }).click();
    await small().page.waitForSelector('button.lie-option.chosen');
    await both('Lie Detector, picked and waiting', 'lie-picked');
    await phones[0].page.locator('button.lie-option').first().click();

    await host.page.waitForSelector('.lie-result', { timeout: 10000 });
    const truth = host.page.locator('.lie-row.truth');
    assert.equal(await truth.count(), 1);
    assert.equal(await host.page.locator('.lie-row').first().getAttribute('class'), 'lie-row truth', 'the truth comes first');
    const anns_row = host.page.locator('.lie-row', { hasText: MARKUP_LIE });
    assert.equal(await anns_row.locator('.lie-by').textContent(), 'Ann');
    assert.equal(await anns_row.locator('.lie-picks').textContent(), 'fooled 2');
    assert.equal(await host.page.locator('.lie-rows b, .lie-rows img').count(), 0);
    await phones[0].page.waitForSelector('#lie-fooled');
    assert.equal(await phones[0].page.textContent('#lie-fooled'), 'Your lie fooled 2 players!');
    assert.match(await phones[0].page.textContent('.reveal-gain') ?? '', /^\+(500|1,000|1,500) points$/);
    assert.equal(await small().page.textContent('.reveal-verdict'), '😵 Fooled!');
    assert.ok(await host.page.isVisible('#game-next'), 'Next is offered on the result');
    await both('Lie Detector result', 'lie-result', phones[0]);
  }

  it('plays each forced round once, then reaches game over with no page errors', async () => {
    await host.page.click('#start');
    const played = [];
    for (;;) {
      const title = await host.page.waitForFunction(() => {
        if (document.getElementById('game-body')?.dataset.screen === 'over') return 'over';
        return document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent || false;
      }, null, { timeout: 60000, polling: 100 }).then((h) => h.jsonValue());
      if (title === 'over') break;
      await small().page.waitForSelector('.rules-overlay:not([hidden]) .rules-title');
      assert.equal(await small().page.textContent('.rules-overlay .rules-title'), title);
      if (title === 'Wager') { played.push('wager'); await play_wager(); }
      else if (title === 'Spot the Truth') { played.push('lie'); await play_lie(); }
      else assert.fail(`a round that was switched off came up: ${title}`);
      await host.page.waitForFunction(() => document.querySelector('.rules-overlay')?.hidden !== false, null, { timeout: 20000 });
    }
    assert.deepEqual(played.sort(), ['lie', 'wager']);
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});
