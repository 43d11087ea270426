// Game screens that a short trivia game does not reach by itself. The start refusal comes from
// the real server; the roll-off, the rules card, the holding notice and the "missed" note are
// drawn from messages of the shapes the server sends, handed to the pages' own handlers.
// Every screen is checked with axe and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_page, open_host, join_phone, screenshot, check_a11y, check_no_scroll, PHONE } from './helpers.mjs';

const AVATAR = { bg: 2, body: 1, face: 3, hat: 4 };

describe('game screens', () => {
  let browser;
  let host;
  before(async () => {
    browser = await launch();
    host = await open_host(browser);
  });
  after(async () => { await browser?.close(); });

  it('Start with nobody in the room says so in plain words', async () => {
    await host.page.click('#start');
    await host.page.waitForFunction(() => [...document.querySelectorAll('.toast')].some((t) => t.textContent === 'Need at least one player to start.'));
    await host.page.waitForSelector('#game-stage', { state: 'hidden' });
    await screenshot(host.page, 'game-host-start-refused.png');
  });

  it('the roll-off on the big screen and on the phones', async () => {
    const ann = await join_phone(browser, host.code, 'Ann');
    const ben = await join_phone(browser, host.code, 'Ben');
    const [pa, pb] = await Promise.all([ann, ben].map((p) => p.page.evaluate(() => window.ploverly_play.state.identity.pid)));
    await host.page.evaluate(([a, b, avatar]) => window.ploverly_host.game.handle({
      type: 'tiebreaker', winner: b, line: 'We have a TIE! Release the Dice of Destiny! 🎲',
      players: [{ pid: b, name: 'Ben', avatar, roll: 912 }, { pid: a, name: 'Ann', avatar, roll: 407 }],
    }), [pa, pb, AVATAR]);
    // The dice tumble, then land on the server's rolls with the winner marked.
    await host.page.waitForFunction(() => /Ben wins the roll-off!/.test(document.getElementById('tiebreak-result')?.textContent ?? ''), null, { timeout: 8000 });
    assert.deepEqual(await host.page.$$eval('.roll-number', (n) => n.map((x) => x.textContent)), ['912', '407']);
    assert.equal(await host.page.getAttribute('.roll-card.winner', 'data-pid'), pb);
    await screenshot(host.page, 'game-host-rolloff.png');
    await check_a11y(host.page, 'host: roll-off');
    await check_no_scroll(host.page, 'host roll-off');

    const cases = [
      { phone: ann, msg: { your_roll: 407, you_won: false, in_it: true }, title: 'You rolled 407', line: 'Not the highest this time.' },
      { phone: ben, msg: { your_roll: 912, you_won: true, in_it: true }, title: 'You rolled 912', line: 'Highest roll — you win the tie!' },
    ];
    for (const c of cases) {
      await c.phone.page.evaluate((m) => window.ploverly_play.game.handle({ type: 'tiebreaker', line: 'Dice time.', ...m }), c.msg);
      assert.equal(await c.phone.page.textContent('.plain-title'), c.title);
      assert.equal(await c.phone.page.textContent('.plain-text'), c.line);
    }
    await screenshot(ben.page, 'game-phone-rolloff.png');
    await check_a11y(ben.page, 'phone: roll-off');
    await ann.context.close();
    await ben.context.close();
  });

  it('rules card, holding notice and the "missed" note', async () => {
    const cat = await join_phone(browser, host.code, 'Cat');
    const rules = { type: 'round_rules', round: 'wager', title: 'Wager', tagline: 'Bet your points on one question', rules: ['Choose how many points to risk', 'Right, you win them', 'Wrong, they’re gone'], secs: 5 };
    await host.page.evaluate((m) => window.ploverly_host.game.handle(m), rules);
    await cat.page.evaluate((m) => window.ploverly_play.game.handle(m), rules);
    for (const p of [host.page, cat.page]) {
      await p.waitForSelector('.rules-overlay:not([hidden]) .rules-title');
      assert.equal(await p.textContent('.rules-overlay .rules-title'), 'Wager');
      assert.equal(await p.locator('.rules-overlay .rules-list li').count(), 3);
    }
    await screenshot(host.page, 'game-host-rules.png');
    await check_a11y(host.page, 'host: rules card');
    await screenshot(cat.page, 'game-phone-rules.png');
    await check_a11y(cat.page, 'phone: rules card');

    await host.page.evaluate(() => window.ploverly_host.game.handle({ type: 'holding', name: 'Dee', secs: 6 }));
    assert.equal(await host.page.textContent('#game-holding'), '⏳ Waiting 6 seconds for Dee’s phone to come back…');
    await cat.page.evaluate(() => window.ploverly_play.game.handle({ type: 'holding', name: 'Cat', secs: 6, mine: true }));
    assert.match(await cat.page.textContent('#phone-holding'), /waiting for you/);
    await check_a11y(host.page, 'host: holding notice');
    await check_a11y(cat.page, 'phone: holding notice, mine');
    await host.page.evaluate(() => window.ploverly_host.game.handle({ type: 'holding', name: null, secs: 0 }));
    await host.page.waitForSelector('#game-holding', { state: 'hidden' });

    await cat.page.evaluate(() => window.ploverly_play.game.handle({ type: 'wait', message: 'You’re back in — next question coming up…' }));
    await cat.page.evaluate(() => window.ploverly_play.game.handle({ type: 'missed', questions: 2, par_questions: 2, policy: 'par', credited: 1250, score: 1250, place: 2, of: 3 }));
    assert.equal(await cat.page.textContent('#game-note'),
      'Welcome back! You missed 2 rounds. You were given 1,250 points to keep you in the game. You’re 2nd of 3 with 1,250 points.');
    await screenshot(cat.page, 'game-phone-missed.png');
    await check_a11y(cat.page, 'phone: wait with the missed note');
    await cat.context.close();
  });

  it('with reduced motion the flash and the countdown do not animate', async () => {
    const still = await open_page(browser, { ...PHONE, reducedMotion: 'reduce' });
    await still.page.goto(`/play?code=${host.code}`);
    await still.page.fill('#join-name', 'Still');
    await still.page.click('#join-button');
    await still.page.waitForSelector('#screen-lobby:not([hidden])');
    await still.page.evaluate(() => {
      window.ploverly_play.game.handle({ type: 'countdown', seconds: 3 });
      window.ploverly_play.game.handle({ type: 'round_intro', emoji: '❓', title: 'Question 1', sub: 'Science', ms: 1200 });
    });
    await still.page.waitForSelector('.count-number');
    const running = await still.page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);
    assert.equal(running, 0, 'animations running despite reduced motion');
    await still.context.close();
  });
});
