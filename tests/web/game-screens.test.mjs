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

  it('a crowded room of 40 still fits the TV without scrolling', async () => {
    const rows = Array.from({ length: 40 }, (_, i) => ({
      pid: `p${i}`, name: `Player number ${i + 1}`, score: 9000 - i * 150, connected: i % 7 !== 3, avatar: { ...AVATAR, hat: i % 8 }, team: null,
    }));
    const long = 'Which of these long-running television programmes, first broadcast more than fifty years ago, holds the record for the most episodes of any scripted drama?';
    const options = ['The first rather long answer option text', 'A second answer that also goes on a bit', 'Third option', 'Fourth'];
    const screens = [
      { what: 'question', msg: { type: 'question', index: 12, total: 30, category: { name: 'Television', emoji: '📺', pack: 'Party Mix' }, text: long, options, image: null, option_images: null, time: 20, answered: 0, players: 40 } },
      { what: 'reveal', msg: { type: 'reveal', correct: 2, counts: [10, 12, 15, 3], correct_names: rows.slice(0, 15).map((r) => r.name), total_players: 40, leaderboard: rows, wager: false, last: false, options, fact: 'It has been running since the nineteen-sixties, through many cast changes and at least one flood.' } },
      { what: 'podium', msg: {
        type: 'game_over', leaderboard: rows, winner_clip: null, team_mode: false, team_standings: null, winning_team: null,
        season: rows.slice(0, 10).map((r) => ({ name: r.name, points: r.score * 3, games: 3, wins: 1 })),
        highlights: [
          { type: 'champion', title: '🏆 Tonight’s Champion', headline: rows[0].name, sub: '9,000 points', caption: `${rows[0].name} wins. Everyone else played for second. Bravely.` },
          { type: 'rivalry', title: '⚔️ Rivalry Watch', headline: 'Player number 1 3–1 Player number 2', sub: '', caption: 'That’s 3 in a row for Player number 1 over Player number 2. A rivalry is officially brewing.' },
        ],
      } },
    ];
    await host.page.evaluate((r) => { const s = window.ploverly_host.state; s.lobby = { ...s.lobby, players: r }; }, rows);
    for (const c of screens) {
      await host.page.evaluate((m) => window.ploverly_host.game.handle(m), c.msg);
      for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
        await host.page.setViewportSize(size);
        await check_no_scroll(host.page, `host ${c.what} with 40 players at ${size.width}x${size.height}`);
        // Nothing that matters is cut off at the bottom of the screen either.
        const cut = await host.page.evaluate(() => [...document.querySelectorAll('.q-option, .reveal-option, .over-buttons button, .clock, #reveal-fact')]
          .filter((n) => n.getBoundingClientRect().bottom > innerHeight + 1).map((n) => n.className || n.id));
        assert.deepEqual(cut, [], `${c.what} at ${size.width}x${size.height}: below the screen`);
      }
      await screenshot(host.page, `game-host-crowded-${c.what}.png`);
      await check_a11y(host.page, `host: crowded ${c.what}`);
    }
    await host.page.setViewportSize({ width: 1600, height: 900 });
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
