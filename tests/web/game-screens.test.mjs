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

  it('a team game: the teams\' totals on every leaderboard, one line per team on the podium', async () => {
    await host.page.evaluate(() => window.ploverly_host.socket.send({ type: 'settings', settings: { team_mode: true, team_count: 3 } }));
    await host.page.waitForFunction(() => window.ploverly_host.state.lobby?.teams?.length === 3);
    const [red, blue, green] = await host.page.evaluate(() => window.ploverly_host.state.lobby.teams.map((t) => `${t.emoji} ${t.name}`));
    const rows = Array.from({ length: 9 }, (_, i) => ({
      pid: `t${i}`, name: `Teamer ${i + 1}`, score: 1000 - i * 100, connected: true, avatar: AVATAR, team: i % 3,
    }));
    // Red has 1,000 + 700 + 400, Blue 900 + 600 + 300, Green 800 + 500 + 200.
    const totals = [[red, '2,100'], [blue, '1,800'], [green, '1,500']];
    const options = ['One', 'Two', 'Three', 'Four'];
    const shown = () => host.page.$$eval('.board .team-board-row', (r) => r.map((x) => [x.querySelector('.board-name')?.textContent, x.querySelector('.board-score')?.textContent]));
    for (const [what, msg] of [
      ['trivia reveal', { type: 'reveal', correct: 1, counts: [1, 5, 2, 1], correct_names: [], total_players: 9, leaderboard: rows, wager: false, last: false, options }],
      ['bonus result', { type: 'binary_result', correct: 1, correct_text: 'Higher', leaderboard: rows, fact: '' }],
    ]) {
      if (msg.type === 'binary_result') {
        await host.page.evaluate(() => window.ploverly_host.game.handle({ type: 'binary_prompt', kind: 'hilo', title: 'Higher or Lower', text: 'Is Everest higher than K2?', a: 'Lower', b: 'Higher', secs: 10, players: 9 }));
      }
      await host.page.evaluate((m) => window.ploverly_host.game.handle(m), msg);
      assert.deepEqual(await shown(), totals, `${what}: team totals, highest first`);
      for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
        await host.page.setViewportSize(size);
        await check_no_scroll(host.page, `${what} in a team game at ${size.width}x${size.height}`);
      }
      await host.page.setViewportSize({ width: 1600, height: 900 });
      await screenshot(host.page, `game-host-teams-${what.replace(' ', '-')}.png`);
      await check_a11y(host.page, `host: ${what} in a team game`);
    }
    // A commentary line about the last question, then the podium: the line goes.
    await host.page.evaluate(() => window.ploverly_host.game.handle({ type: 'banter', text: 'Teamer 9 is having a night to forget.' }));
    await host.page.waitForSelector('#game-banter:not([hidden])');
    const standings = [0, 1, 2].map((id) => ({ id, name: ['Red', 'Blue', 'Green'][id], emoji: '●', color: '#ff5c6c', score: 2700 - id * 300, members: 3 }));
    await host.page.evaluate(([r, t]) => window.ploverly_host.game.handle({
      type: 'game_over', leaderboard: r, winner_clip: null, season: null, team_mode: true, team_standings: t, winning_team: t[0], highlights: [],
    }), [rows, standings]);
    await host.page.waitForSelector('#game-banter', { state: 'hidden', timeout: 1000 });
    const lines = await host.page.$$eval('.team-result-list li', (li) => li.map((x) => Math.round(x.getBoundingClientRect().top)));
    assert.equal(lines.length, 3);
    assert.ok(new Set(lines).size >= 2, `the team results share one line: ${lines}`);
    // Fourth place and on stand in their own list, clear of the podium, whose blocks hold their
    // own labels; every row's score sits with its name, not under another place's block.
    for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }, { width: 1600, height: 900 }]) {
      await host.page.setViewportSize(size);
      const faults = await host.page.evaluate(() => {
        const out = [];
        const podium = document.querySelector('.podium')?.getBoundingClientRect();
        for (const b of document.querySelectorAll('.podium-block')) {
          if (b.scrollHeight > b.clientHeight + 1) out.push(`${b.textContent} spills out of its block`);
        }
        for (const li of document.querySelectorAll('.podium-rest li')) {
          const r = li.getBoundingClientRect();
          if (podium && r.top < podium.bottom - 1) out.push(`${li.textContent} overlaps the podium`);
          // Where the name's letters end, not its box.
          const name = li.querySelector('.board-name');
          const range = document.createRange();
          if (name) range.selectNodeContents(name);
          const score = li.querySelector('.board-score')?.getBoundingClientRect();
          const em = parseFloat(getComputedStyle(li).fontSize);
          const gap = score ? score.left - range.getBoundingClientRect().right : 0;
          if (gap > 2 * em) out.push(`${li.textContent}: the score is ${Math.round(gap)}px from its name`);
        }
        return out;
      });
      assert.deepEqual(faults, [], `podium at ${size.width}x${size.height}`);
      await check_no_scroll(host.page, `the podium of a team game at ${size.width}x${size.height}`);
      await screenshot(host.page, `game-host-teams-podium-${size.width}.png`);
    }
    await check_a11y(host.page, 'host: the podium of a team game');
    await host.page.evaluate(() => window.ploverly_host.socket.send({ type: 'settings', settings: { team_mode: false } }));
    await host.page.waitForFunction(() => window.ploverly_host.state.lobby?.team_mode === false);
  });

  it('the question says its number and its category once; a rules card leaves no Next to press', async () => {
    const reveal = { type: 'reveal', correct: 0, counts: [1, 0], correct_names: ['Ann'], total_players: 1, leaderboard: [], wager: false, last: false, options: ['Yes', 'No'] };
    const question = { type: 'question', index: 1, total: 8, category: { name: 'Family Fun', emoji: '🧸', pack: 'Family Fun' }, text: 'Is this a test?', options: ['Yes', 'No'], time: 20, answered: 0, players: 1 };
    await host.page.evaluate((m) => window.ploverly_host.game.handle(m), question);
    const seen = await host.page.evaluate(() => document.getElementById('game-stage')?.innerText ?? '');
    assert.equal(seen.split('Question 1 of 8').length - 1, 1, `"Question 1 of 8" once:\n${seen}`);
    assert.equal(seen.split('Family Fun').length - 1, 1, `"Family Fun" once:\n${seen}`);
    await host.page.evaluate((m) => window.ploverly_host.game.handle(m), reveal);
    assert.ok(await host.page.isVisible('#game-next'), 'Next moves a reveal on');
    await host.page.focus('#game-next');
    await host.page.evaluate(() => window.ploverly_host.game.handle({ type: 'round_rules', round: 'binary', title: 'Higher or Lower', tagline: 'Two options', rules: ['Pick one'], secs: 1 }));
    for (const id of ['game-next', 'game-pause', 'game-more']) assert.ok(await host.page.isHidden(`#${id}`), `#${id} shown over a rules card`);
    assert.equal(await host.page.evaluate(() => document.activeElement?.id), 'game-mute', 'the focus stays in the bar');
    await check_a11y(host.page, 'host: a rules card over the reveal');
    // When the card comes down, the screen under it has its controls back.
    await host.page.waitForSelector('#game-next:not([hidden])', { timeout: 3000 });
  });

  it('every control on the TV is at least 44 px each way, in the lobby, the settings and the game bar', async () => {
    const small = (page) => page.evaluate(() => [...document.querySelectorAll('button, a[href], select, input, label.button')]
      .filter((n) => /** @type {HTMLElement} */ (n).offsetParent !== null && !n.closest('.join-panel'))
      .map((n) => {
        // A check box is pressed through its label.
        const target = n instanceof HTMLInputElement && n.type === 'checkbox' ? (n.closest('label') ?? n) : n;
        const r = target.getBoundingClientRect();
        return { what: n.id || n.getAttribute('aria-label') || n.textContent?.trim().slice(0, 30), w: Math.round(r.width), h: Math.round(r.height) };
      })
      .filter((c) => c.w < 44 || c.h < 44));
    const page = host.page;
    await page.evaluate(() => window.ploverly_host.game.leave());
    await page.setViewportSize({ width: 1280, height: 720 });
    const ann = await join_phone(browser, host.code, 'Ann');
    await page.evaluate(() => window.ploverly_host.socket.send({ type: 'settings', settings: { team_mode: true, team_count: 2 } }));
    await page.waitForSelector('#redeal:not([hidden])');
    assert.deepEqual(await small(page), [], 'lobby');
    await page.click('#open-settings');
    assert.deepEqual(await small(page), [], 'settings');
    await screenshot(page, 'host-settings-1280x720.png');
    await page.click('#close-settings');
    await page.evaluate(() => window.ploverly_host.game.handle({ type: 'reveal', correct: 0, counts: [1, 0], correct_names: [], total_players: 1, leaderboard: [], wager: false, last: false, options: ['Yes', 'No'] }));
    assert.deepEqual(await small(page), [], 'game bar');
    await page.evaluate(() => window.ploverly_host.game.leave());
    await page.evaluate(() => window.ploverly_host.socket.send({ type: 'settings', settings: { team_mode: false } }));
    await page.setViewportSize({ width: 1600, height: 900 });
    await ann.context.close();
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
