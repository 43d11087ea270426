// One game in real Chromium against the real server with the big screen and three phones, the
// settings forcing the two-option round, Hot Potato and Horse Race into the plan. Each round is
// played the way people would, whatever order the plan puts them in; every phase is checked with
// axe, checked for overflow on a 360 px phone and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, game_room, screenshot, check_a11y, check_no_scroll } from './helpers.mjs';

const OFF = ['draw', 'fillin', 'guesswho', 'lie', 'music', 'number', 'oddone', 'reveal', 'wager', 'wipeout'];
const SETTINGS = {
  num_questions: 2, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_binary: true, count_binary: 1, binary_secs: 10, bonus_potato: true, count_potato: 1,
  bonus_race: true, count_race: 1, race_bet_secs: 20,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};
const BINARY_TITLES = ['Hi or Lo', 'Before or After', 'Real or Fake'];

describe('bonus rounds in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  let phones = [];
  /** Screenshots of the big screen and a phone, both checked with axe, the phone for overflow. */
  let both;
  const small = () => phones[2];

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.count_potato === 1));
  });
  after(async () => { await browser?.close(); });

  async function play_binary() {
    await both('two-option rules card', 'binary-rules');
    await host.page.waitForSelector('.binary-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('button.binary-answer:not([disabled])');
    assert.equal(await host.page.textContent('#binary-answered'), '0 of 3 answered');
    assert.equal(await phones[0].page.locator('button.binary-answer').count(), 2);
    await both('two-option prompt', 'binary-prompt');

    await phones[0].page.click('button.binary-answer[data-index="0"]');
    await phones[0].page.waitForSelector('button.binary-answer.chosen[data-index="0"]');
    await host.page.waitForFunction(() => document.getElementById('binary-answered')?.textContent === '1 of 3 answered');
    await small().page.click('button.binary-answer[data-index="1"]');
    await small().page.waitForSelector('#binary-lock:has-text("Locked in")');
    await both('two-option locked in', 'binary-locked');

    await phones[1].page.click('button.binary-answer[data-index="1"]');
    // Everyone has tapped: the result comes at once, not after the clock.
    await host.page.waitForSelector('.binary-result', { timeout: 5000 });
    const right = await host.page.getAttribute('.binary-result .q-option.right', 'data-index');
    const answer = await host.page.textContent('#binary-answer strong');
    assert.equal(await host.page.textContent(`.binary-result .q-option[data-index="${right}"] .opt-text`), answer);
    for (const [i, p] of phones.entries()) {
      await p.page.waitForSelector('#binary-phone-result');
      const picked = i === 0 ? '0' : '1';
      assert.equal(await p.page.textContent('.reveal-verdict'), picked === right ? '✅ Right!' : '❌ Not this time', p.name);
      assert.equal(await p.page.textContent('.reveal-gain'), picked === right ? '+300 points' : '+0 points');
    }
    assert.ok(await host.page.isVisible('#game-next'), 'Next is offered on the result');
    await both('two-option result', 'binary-result');
  }

  async function play_potato() {
    await both('Hot Potato rules card', 'potato-rules');
    await host.page.waitForSelector('#potato-holder', { timeout: 10000 });
    const holder = async () => (await host.page.textContent('#potato-holder strong')) ?? '';
    const first = await holder();
    const mine = phones.find((p) => p.name === first);
    const other = phones.find((p) => p.name !== first);
    assert.ok(mine && other);
    await mine.page.waitForSelector('#potato-pass');
    // Only the holder has the button; the others just say who has it.
    assert.equal(await other.page.locator('#potato-pass').count(), 0);
    assert.match(await other.page.textContent('#potato-line') ?? '', new RegExp(`${first} has it`));
    await both('Hot Potato, holding it', 'potato-holding', mine);
    await screenshot(other.page, 'bonus-phone-potato-waiting.png');
    await check_a11y(other.page, 'phone: Hot Potato, not holding it');
    await check_no_scroll(other.page, 'phone: Hot Potato, not holding it');
    await mine.page.click('#potato-pass');
    await host.page.waitForFunction((n) => document.querySelector('#potato-holder strong')?.textContent !== n, first, { timeout: 3000 });
    // Keep passing it on until it goes off.
    const deadline = Date.now() + 45000;
    while (!await host.page.isVisible('#potato-result') && Date.now() < deadline) {
      for (const p of phones) {
        const b = p.page.locator('#potato-pass:not([disabled])');
        if (await b.count()) await b.click({ timeout: 1000 }).catch(() => {});
      }
      await host.page.waitForTimeout(300);
    }
    await host.page.waitForSelector('#potato-result', { timeout: 5000 });
    const result = await host.page.textContent('#potato-result');
    assert.match(result ?? '', /was caught|Fizzle|Nobody/);
    assert.ok(await host.page.locator('.potato-result .potato-path li').count() >= 2, 'the path shows every hand it passed through');
    // Only the phone of the one caught says so.
    const loser = /was caught/.test(result ?? '') ? await host.page.textContent('#potato-result strong') : null;
    for (const p of phones) {
      await p.page.waitForSelector('#potato-phone-result');
      assert.equal(/^Caught!/.test(await p.page.textContent('.reveal-verdict') ?? ''), p.name === loser, p.name);
    }
    await both('Hot Potato result', 'potato-result');
  }

  async function play_race() {
    await both('Horse Race rules card', 'race-rules');
    await host.page.waitForSelector('.race-card', { timeout: 10000 });
    assert.equal(await host.page.locator('.race-card .race-entry').count(), 6);
    for (const p of phones) await p.page.waitForSelector('button.race-pick');
    assert.equal(await host.page.textContent('#race-count'), '0 of 3 bets in');
    await both('Horse Race betting', 'race-betting');
    // Ann backs runner 1 with 300, Ben runner 2 with 100, Cat (on the small phone) sits it out.
    const [ann, ben, cat] = phones;
    assert.ok(await ann.page.isDisabled('button.race-stake[data-stake="300"]'), 'no stake before a horse');
    await ann.page.click('button.race-pick[data-index="0"]');
    await ann.page.click('button.race-stake[data-stake="300"]');
    await ann.page.waitForSelector('#race-placed');
    await host.page.waitForFunction(() => document.getElementById('race-count')?.textContent === '1 of 3 bets in');
    await screenshot(ann.page, 'bonus-phone-race-placed.png');
    await check_a11y(ann.page, 'phone: Horse Race bet placed');
    await ben.page.click('button.race-pick[data-index="1"]');
    await ben.page.click('button.race-stake[data-stake="100"]');
    await cat.page.click('#race-safe');
    // Everyone has decided: the race starts at once.
    await host.page.waitForSelector('.race-track', { timeout: 5000 });
    await ann.page.waitForSelector('.race-lane.mine[data-index="0"]');
    await host.page.waitForTimeout(4000);
    // The horses move as the server said: the host's runners are where step 4 or so put them.
    const moved = await host.page.$$eval('.race-runner', (rs) => rs.map((r) => Number(r.style.getPropertyValue('--pos'))));
    assert.ok(moved.every((v) => v > 0 && v < 1), `runners under way: ${moved}`);
    await both('Horse Race running', 'race-running', ann);
    await host.page.waitForSelector('.race-lane.winner', { timeout: 25000 });
    const winner = Number(await host.page.getAttribute('.race-lane.winner', 'data-index'));
    assert.equal(await host.page.$eval(`.race-lane[data-index="${winner}"] .race-runner`, (r) => r.style.getPropertyValue('--pos')), '1');
    await host.page.waitForSelector('.race-result', { timeout: 10000 });
    assert.equal(await host.page.locator('.race-order .race-entry').count(), 6);
    assert.equal(Number(await host.page.getAttribute('.race-order .race-entry:first-child', 'data-index')), winner);
    for (const p of phones) await p.page.waitForSelector('#race-phone-result');
    assert.equal(await cat.page.textContent('.reveal-verdict'), 'You sat this one out');
    assert.equal(await cat.page.textContent('.reveal-gain'), 'No points won or lost');
    assert.match(await ann.page.textContent('.reveal-gain') ?? '', winner === 0 ? /^\+/ : /points$/);
    await both('Horse Race result', 'race-result', ann);
    await screenshot(cat.page, 'bonus-phone-race-result-safe.png');
  }

  it('plays every forced round once, then reaches game over with no page errors', async () => {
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
      if (BINARY_TITLES.includes(title)) { played.push('binary'); await play_binary(); }
      else if (title === 'Hot Potato') { played.push('potato'); await play_potato(); }
      else if (title === 'Race Day') { played.push('race'); await play_race(); }
      else assert.fail(`a round that was switched off came up: ${title}`);
      await host.page.waitForFunction(() => document.querySelector('.rules-overlay')?.hidden !== false, null, { timeout: 20000 });
    }
    assert.deepEqual(played.sort(), ['binary', 'potato', 'race']);
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});
