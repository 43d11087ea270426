// One game in real Chromium against the real server with the big screen and three phones, the
// settings forcing the two-option round into the plan. Every phase of the round is checked with
// axe, checked for overflow on a 360 px phone and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_host, join_phone, screenshot, check_a11y, check_no_scroll } from './helpers.mjs';

const OFF = ['draw', 'fillin', 'lie', 'music', 'number', 'oddone', 'reveal', 'wager', 'wipeout', 'potato', 'race'];
const SETTINGS = {
  num_questions: 2, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_binary: true, count_binary: 1, binary_secs: 10,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

describe('bonus rounds in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  const phones = [];

  before(async () => {
    browser = await launch();
    host = await open_host(browser);
    await host.page.evaluate((s) => window.ploverly_host.socket.send({ type: 'settings', settings: s }), SETTINGS);
    await host.page.waitForFunction(() => window.ploverly_host.state.settings.count_binary === 1);
    for (const name of ['Ann', 'Ben', 'Cat']) phones.push({ name, ...await join_phone(browser, host.code, name) });
    // The smallest phone the screens must fit.
    await phones[2].page.setViewportSize({ width: 360, height: 740 });
    await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 3);
  });
  after(async () => { await browser?.close(); });

  async function both(what, name, check = true) {
    await screenshot(host.page, `bonus-host-${name}.png`);
    await screenshot(phones[2].page, `bonus-phone-${name}.png`);
    if (!check) return;
    await check_a11y(host.page, `host: ${what}`);
    await check_a11y(phones[2].page, `phone: ${what}`);
    await check_no_scroll(phones[2].page, `phone ${what}`);
  }

  it('plays the two-option round: card, prompt, locked in, result', async () => {
    await host.page.click('#start');
    const kinds = ['Hi or Lo', 'Before or After', 'Real or Fake'];
    await host.page.waitForFunction((k) => k.includes(document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent ?? ''),
      kinds, { timeout: 45000 });
    const title = await host.page.textContent('.rules-overlay .rules-title');
    await phones[2].page.waitForSelector('.rules-overlay:not([hidden]) .rules-title');
    assert.equal(await phones[2].page.textContent('.rules-overlay .rules-title'), title);
    await both('two-option rules card', 'binary-rules');

    await host.page.waitForSelector('.binary-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('button.binary-answer:not([disabled])');
    assert.equal(await host.page.textContent('#binary-answered'), '0 of 3 answered');
    assert.equal(await phones[0].page.locator('button.binary-answer').count(), 2);
    await both('two-option prompt', 'binary-prompt');

    await phones[0].page.click('button.binary-answer[data-index="0"]');
    await phones[0].page.waitForSelector('button.binary-answer.chosen[data-index="0"]');
    await host.page.waitForFunction(() => document.getElementById('binary-answered')?.textContent === '1 of 3 answered');
    await phones[2].page.click('button.binary-answer[data-index="1"]');
    await phones[2].page.waitForSelector('#binary-lock:has-text("Locked in")');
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
      const verdict = await p.page.textContent('.reveal-verdict');
      assert.equal(verdict, picked === right ? '✅ Right!' : '❌ Not this time', p.name);
      assert.equal(await p.page.textContent('.reveal-gain'), picked === right ? '+300 points' : '+0 points');
    }
    assert.ok(await host.page.isVisible('#game-next'), 'Next is offered on the result');
    await both('two-option result', 'binary-result');
  });

  it('reaches game over with no page errors', async () => {
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 60000 });
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});
