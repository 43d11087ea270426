// The bonus rounds' screens on a real phone page and big screen, fed by a scripted server so
// that every state can be reached on purpose: a round drawn through the screen kit (rules card,
// clock, locked in), a phone coming back mid-round to the phase it left with its own move
// locked in, the big screen coming back to a race under way, and the look of the Lie Detector's
// choices. The page's clock is Playwright's fake clock: the phase clocks run in simulated time.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_page, check_a11y, check_no_scroll, TV, PHONE } from './helpers.mjs';

const LOCKED_IN = '🔒 Locked in — waiting for the others…';
/** The option looks of the first three positions: colour, shape, letter. */
const LOOKS = [['rgb(179, 38, 30)', '▲', 'A'], ['rgb(26, 86, 184)', '◆', 'B'], ['rgb(242, 183, 5)', '●', 'C']];
const HORSES = ['Thunderhooves', 'Sir Gallops', 'Lucky Latte', 'Minty Meadows', 'Purple Reign', 'Biscuit']
  .map((name, i) => ({ name, color: ['#ff5c6c', '#4da6ff', '#ffc94d', '#3de0a0', '#b98cff', '#ff9f45'][i], odds: 2 + i }));
const FACT = 'A group of flamingos is officially called a ___.';
const LIE_OPTIONS = [{ sid: 'k1', text: 'flamboyance' }, { sid: 'k2', text: 'a pinkness' }, { sid: 'k3', text: 'a stand of long-legged wading birds' }];

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

/**
 * A phone that has joined a scripted room. `live(msg)` sends on the open link; `come_back(msgs)`
 * drops the link and answers the phone's rejoin with `joined` and then `msgs`, as a server
 * bringing a returning phone back does.
 */
async function scripted_phone() {
  const { page, context, errors } = await open_page(browser, PHONE);
  /** @type {{ws: any, received: Record<string, any>[]}[]} */
  const conns = [];
  /** @type {Record<string, any>[]} */
  let on_rejoin = [];
  await page.clock.install({ time: new Date('2030-01-01T12:00:00Z') });
  await page.routeWebSocket(/\/ws\/play$/, (ws) => {
    const conn = { ws, received: [] };
    conns.push(conn);
    ws.onMessage((raw) => {
      const m = JSON.parse(String(raw));
      conn.received.push(m);
      if (m.type !== 'join' && m.type !== 'rejoin') return;
      ws.send(JSON.stringify({ type: 'joined', pid: 'p1', token: 'tok1', code: 'WXYZ' }));
      if (m.type === 'rejoin') for (const x of on_rejoin) ws.send(JSON.stringify(x));
    });
  });
  await page.goto('/play?code=WXYZ');
  await page.fill('#join-name', 'Ana');
  await page.click('#join-button');
  await page.waitForFunction(() => localStorage.getItem('ploverly.play') !== null);
  const live = (/** @type {Record<string, any>} */ msg) => conns.at(-1)?.ws.send(JSON.stringify(msg));
  const come_back = async (/** @type {Record<string, any>[]} */ msgs) => {
    on_rejoin = msgs;
    const before_count = conns.length;
    conns.at(-1)?.ws.close();
    // The reconnect waits out the first step of the backoff.
    for (let i = 0; i < 50 && !(conns.length > before_count && conns.at(-1)?.received.some((m) => m.type === 'rejoin')); i += 1) {
      await page.clock.runFor(100);
      await page.waitForTimeout(10);
    }
    assert.ok(conns.at(-1)?.received.some((m) => m.type === 'rejoin'), 'the phone rejoined');
  };
  const sent = (/** @type {string} */ type) => conns.flatMap((c) => c.received).filter((m) => m.type === type);
  return { page, context, errors, live, come_back, sent };
}

/** What a phone coming back in each round's open phase is sent, and what it must then show. */
const CATCH_UP = [
  {
    what: 'two-option item, tapped B',
    msg: { type: 'binary_prompt', kind: 'hilo', title: 'Hi or Lo', pack: '', text: 'Is Everest higher than 8,000 m?', a: 'Higher', b: 'Lower', time: 12, secs: 5, answered: 1, players: 3, move: { choice: 1 } },
    chosen: 'button.binary-answer.chosen[data-index="1"]', all: 'button.binary-answer', disabled: true,
    line: ['#binary-lock', LOCKED_IN], clock: ['#binary-time', '5s', '3s'],
  },
  {
    // A guess can be changed until the close: the box and its button stay open.
    what: 'number guessing, guessed 42',
    msg: { type: 'number_prompt', text: 'How many keys are on a standard piano?', time: 30, secs: 20, move: { value: 42 } },
    chosen: '#number-status.taken', all: 'button.number-send', disabled: false,
    line: ['#number-status', '🔒 Your guess: 42. Change it any time before the clock runs out.'], clock: ['#number-time', '20s', '18s'],
  },
  {
    what: 'odd one out, tapped D',
    msg: { type: 'oddone_prompt', text: 'Which is the odd one out?', pack: '', options: ['Gold', 'Iron', 'Silver', 'Neon'], time: 15, secs: 6, answered: 1, players: 3, move: { choice: 3 } },
    chosen: 'button.oddone-answer.chosen[data-index="3"]', all: 'button.oddone-answer', disabled: true,
    line: ['#oddone-lock', LOCKED_IN], clock: ['#oddone-time', '6s', '4s'],
  },
  {
    what: 'wager betting, staked 300',
    msg: { type: 'wager_bet', options: [100, 300, 500], score: 800, time: 20, secs: 9, move: { stake: 300 } },
    chosen: '.stake-button.chosen[data-amount="300"]', all: '.stake-button', disabled: false,
    line: ['#wager-status', '🔒 300 points on it. Tap another to change — waiting for the others…'], clock: ['#wager-time', '9s', '7s'],
  },
  {
    what: 'lie writing, lie written',
    msg: { type: 'lie_prompt', text: FACT, time: 45, secs: 30, move: { text: 'a pinkness' } },
    chosen: '#lie-waiting', all: null, disabled: false,
    line: ['#lie-waiting .lie-mine', '“a pinkness”'], clock: ['#lie-time', '30s', '28s'],
  },
  {
    // The own move may also come as the acknowledgement's fields on the message itself.
    what: 'lie picking, picked (fields on the message)',
    msg: { type: 'lie_pick', text: FACT, options: LIE_OPTIONS, time: 30, secs: 12, sid: 'k3' },
    chosen: 'button.lie-option.chosen[data-sid="k3"]', all: 'button.lie-option', disabled: true,
    line: ['#lie-status', LOCKED_IN], clock: ['#lie-time', '12s', '10s'],
  },
  {
    what: 'Slow Reveal, guessed at 16 %',
    msg: { type: 'reveal_prompt', text: 'Who or what is this?', options: ['Owl', 'Cat', 'Lighthouse', 'Kettle', 'Tractor', 'Moon'], pack: '', time: 25, secs: 13, lockout: 0.12, stage: 4, stages: 8, pct: 48, move: { choice: 2, pct: 16 } },
    chosen: 'button.reveal-answer.chosen[data-index="2"]', all: 'button.reveal-answer', disabled: true,
    line: ['#reveal-lock', '🔒 Locked in at 16% uncovered — waiting for the others…'], clock: ['#reveal-time', '13s', '11s'],
  },
  {
    what: 'race betting, bet placed',
    msg: { type: 'race_bet', horses: HORSES, you: 500, time: 25, secs: 10, move: { horse: 2, stake: 300 } },
    chosen: '#race-placed', all: null, disabled: false,
    line: ['#race-placed .plain-title', '300 on Lucky Latte'], clock: null,
  },
  {
    what: 'Wipeout rung, answered C',
    msg: { type: 'wipeout_prompt', text: 'Which planet is largest?', pack: '', options: ['Mars', 'Venus', 'Jupiter', 'Earth'], time: 18, secs: 7, rung: 3, total: 10, worth: 250, still_in: 3, contenders: [{ name: 'Ana', pot: 250 }], answered: 1, pot: 250, status: null, move: { choice: 2 } },
    chosen: 'button.wipeout-answer.chosen[data-index="2"]', all: 'button.wipeout-answer', disabled: true,
    line: ['#wipeout-lock', LOCKED_IN], clock: ['#wipeout-time', '7s', '5s'],
  },
  {
    // Back between rungs after dropping out mid-rung: frozen, not wiped, and the pot is safe.
    what: 'Wipeout between rungs, frozen',
    msg: { type: 'wipeout_rung_result', correct: 1, correct_text: 'Venus', worth: 400, still_in: 2, survived_now: ['Bo'], wiped_now: [], contenders: [{ name: 'Bo', pot: 900 }], rung: 4, total: 10, your_choice: null, outcome: 'frozen', spectating: false, status: null, pot: 500, score: 0 },
    chosen: '#wipeout-phone-rung #wipeout-bank', all: null, disabled: false,
    line: ['#wipeout-phone-rung .reveal-gain', "Your phone dropped out, so you weren't wiped. Your pot of 500 is safe."], clock: null,
  },
  {
    what: 'Wipeout result, away at the end of the ladder',
    msg: { type: 'wipeout_result', survivors: ['Bo'], banked_away: ['Ana'], gained: 350, status: 'banked_away', score: 350, racers: [] },
    chosen: '#wipeout-phone-result', all: null, disabled: false,
    line: ['#wipeout-kept', 'Your phone was away at the end, so your pot was banked for you: +350 points'], clock: null,
  },
  {
    what: 'Wipeout result, wiped out',
    msg: { type: 'wipeout_result', survivors: [], banked_away: [], gained: 0, status: 'wiped', score: 1200, racers: [] },
    chosen: '#wipeout-phone-result.wrong', all: null, disabled: false,
    line: ['#wipeout-kept', 'Nothing from this ladder — your score is as it was.'], clock: null,
  },
  {
    what: 'guess who, guessed on clue 2 and back on clue 3',
    msg: {
      type: 'guesswho_prompt', pack: '', subject: 'Who am I?', clues: ['I was born in 1867.', 'I won two Nobel prizes.', 'I studied radioactivity.'],
      total_clues: 6, options: ['Ada Lovelace', 'Marie Curie', 'Rosalind Franklin', 'Lise Meitner'], clue: 3, worth: 820, clue_secs: 6,
      answered: 1, players: 3, time: 36, secs: 20, move: { choice: 1, clue: 2, worth: 1010 },
    },
    chosen: 'button.guesswho-answer.chosen[data-index="1"]', all: 'button.guesswho-answer', disabled: true,
    line: ['#guesswho-lock', '🔒 Locked in on clue 2 — worth 1,010 if right'], clock: ['#guesswho-time', '20s', '18s'],
  },
];

describe('round screens through the kit', () => {
  it('a round draws its rules card, its clock in simulated time, and locked in after the tap', async () => {
    const phone = await scripted_phone();
    const { page } = phone;
    phone.live({ type: 'round_rules', round: 'hilo', title: 'Hi or Lo', tagline: 'Bigger, or smaller?', rules: ['One', 'Two', 'Three'], secs: 5 });
    await page.waitForSelector('.rules-overlay:not([hidden])');
    assert.equal(await page.textContent('.rules-overlay .rules-title'), 'Hi or Lo');
    assert.equal(await page.locator('.rules-overlay .rules-list li').count(), 3);
    await check_a11y(page, 'phone: rules card');
    await page.clock.runFor(5000);
    phone.live({ type: 'binary_prompt', kind: 'hilo', title: 'Hi or Lo', pack: '', text: 'Is Everest higher than 8,000 m?', a: 'Higher', b: 'Lower', time: 12, answered: 0, players: 3 });
    await page.waitForSelector('button.binary-answer:not([disabled])');
    assert.ok(await page.isHidden('.rules-overlay'), 'the prompt takes the card down');
    assert.equal(await page.textContent('#binary-time'), '12s');
    await page.clock.runFor(3000);
    assert.equal(await page.textContent('#binary-time'), '9s', 'the clock counts down');
    const bar = await page.$eval('.time-fill', (n) => n.style.transform);
    assert.equal(bar, 'scaleX(0.75)');
    // Shape, letter and colour on each button.
    for (const [i, [bg, shape, letter]] of LOOKS.slice(0, 2).entries()) {
      const look = await page.$eval(`button.binary-answer[data-index="${i}"]`, (b) => [getComputedStyle(b).backgroundColor, b.querySelector('.opt-shape')?.textContent, b.querySelector('.opt-letter')?.textContent]);
      assert.deepEqual(look, [bg, shape, letter]);
    }
    await page.click('button.binary-answer[data-index="0"]');
    assert.deepEqual(phone.sent('binary_pick').map((m) => m.choice), [0]);
    phone.live({ type: 'binary_locked', choice: 0 });
    await page.waitForSelector('button.binary-answer.chosen[data-index="0"]');
    assert.equal(await page.textContent('#binary-lock'), LOCKED_IN);
    assert.equal(await page.locator('button.binary-answer:not([disabled])').count(), 0);
    await check_a11y(page, 'phone: two-option locked in');
    await page.clock.runFor(20000);
    assert.equal(await page.textContent('#binary-time'), '0s', 'the clock stops at nought');
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });

  it('a phone back in an open phase sees the time left and its own move locked in', async () => {
    const phone = await scripted_phone();
    const { page } = phone;
    for (const c of CATCH_UP) {
      await phone.come_back([c.msg]);
      await page.waitForSelector(c.chosen, { timeout: 3000 }).catch(() => assert.fail(`${c.what}: the own move is not shown (${c.chosen})`));
      assert.equal((await page.textContent(c.line[0]))?.trim(), c.line[1], c.what);
      if (c.all) {
        const live = await page.locator(`${c.all}:not([disabled])`).count();
        assert.equal(live === 0, c.disabled, `${c.what}: buttons ${c.disabled ? 'all locked' : 'still open'}`);
      }
      if (c.clock) {
        assert.equal(await page.textContent(c.clock[0]), c.clock[1], `${c.what}: time left`);
        await page.clock.runFor(2000);
        assert.equal(await page.textContent(c.clock[0]), c.clock[2], `${c.what}: the clock runs on`);
      }
      await check_a11y(page, `phone back in ${c.what}`);
      await check_no_scroll(page, `phone back in ${c.what}`);
    }
    // Coming back without a move: the phase is open to play.
    await phone.come_back([{ type: 'binary_prompt', kind: 'hilo', title: 'Hi or Lo', text: 'Again?', a: 'Higher', b: 'Lower', time: 12, secs: 4, answered: 0, players: 3 }]);
    await page.waitForSelector('button.binary-answer:not([disabled])');
    assert.equal(await page.locator('button.binary-answer.chosen').count(), 0);
    assert.equal(await page.textContent('#binary-lock'), '');
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });

  it('Lie Detector choices are coloured buttons with shape and letter, and "Locked in" clears the chosen one', async () => {
    const phone = await scripted_phone();
    const { page } = phone;
    await page.setViewportSize({ width: 360, height: 740 });
    phone.live({ type: 'lie_pick', text: FACT, options: LIE_OPTIONS, time: 30 });
    await page.waitForSelector('button.lie-option');
    const looks = await page.$$eval('button.lie-option', (bs) => bs.map((b) => [getComputedStyle(b).backgroundColor, b.querySelector('.opt-shape')?.textContent, b.querySelector('.opt-letter')?.textContent]));
    assert.deepEqual(looks, LOOKS);
    await check_a11y(page, 'phone: Lie Detector picking');
    // The last choice sits just above the status line: picking it must not paint over the line.
    await page.click('button.lie-option[data-sid="k3"]');
    assert.deepEqual(phone.sent('lie_pick').map((m) => m.sid), ['k3']);
    phone.live({ type: 'lie_picked' });
    await page.waitForSelector('#lie-status:has-text("Locked in")');
    const boxes = await page.evaluate(() => {
      const chosen = /** @type {HTMLElement} */ (document.querySelector('button.lie-option.chosen'));
      const line = /** @type {HTMLElement} */ (document.getElementById('lie-status'));
      const cs = getComputedStyle(chosen);
      // How far the chosen ring is painted outside the button: outline and box shadows.
      let ring = cs.outlineStyle === 'none' ? 0 : parseFloat(cs.outlineWidth) + parseFloat(cs.outlineOffset);
      for (const m of cs.boxShadow.matchAll(/(-?[\d.]+)px (-?[\d.]+)px ([\d.]+)px(?: (-?[\d.]+)px)?(?! inset)/g)) {
        ring = Math.max(ring, Math.abs(parseFloat(m[2])) + parseFloat(m[3]) + parseFloat(m[4] ?? '0'));
      }
      const r = chosen.getBoundingClientRect();
      const text = document.createRange();
      text.selectNodeContents(line);
      return { painted_bottom: r.bottom + ring, line_top: text.getBoundingClientRect().top, bg: cs.backgroundColor };
    });
    assert.ok(boxes.painted_bottom <= boxes.line_top, `the chosen option (painted to ${boxes.painted_bottom}px) overlaps "Locked in" (from ${boxes.line_top}px)`);
    assert.equal(boxes.bg, LOOKS[2][0], 'the chosen option keeps its colour');
    assert.equal(await page.locator('button.lie-option:not([disabled])').count(), 0);
    await check_a11y(page, 'phone: Lie Detector picked');
    await check_no_scroll(page, 'phone: Lie Detector picked');
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });

  it('the big screen back during the race picks it up where it is, and a result offers Next', async () => {
    const { page, context, errors } = await open_page(browser, TV);
    /** @type {any[]} */
    const links = [];
    await page.clock.install({ time: new Date('2030-01-01T12:00:00Z') });
    await page.routeWebSocket(/\/ws\/host$/, (ws) => {
      links.push(ws);
      ws.send(JSON.stringify({ type: 'welcome', code: 'WXYZ', lan_ips: [], host_token: 't', host_pin: '123456', resumed: true }));
      // A host taking its room back is sent the lobby first, then the screen of the moment.
      ws.send(JSON.stringify({ type: 'lobby', code: 'WXYZ', players: [{ pid: 'p1', name: 'Ana', connected: true }], settings: {} }));
    });
    await page.goto('/host');
    await page.waitForFunction(() => window.ploverly_host?.socket.status === 'open');
    // 17 positions a runner, 1.1 s apart; the race has reached its 13th: the screen that comes
    // back is sent those 13, and then one tick a step.
    const ticks = HORSES.map((_, h) => Array.from({ length: 17 }, (_, t) => Number(((t / 16) * (h === 0 ? 1 : 0.9)).toFixed(4))));
    const run = { type: 'race_run', horses: HORSES.map(({ name, color }) => ({ name, color })), ticks: ticks.map((l) => l.slice(0, 13)), step: 12, tick_ms: 1100, secs: 5.5 };
    links[0].send(JSON.stringify(run));
    await page.waitForSelector('.race-track');
    // The welcome-back note that follows does not take the round's screen away.
    links[0].send(JSON.stringify({ type: 'host_resumed', state: 'race_run', round: 'the Horse Race', index: 2, total: 4, paused: false }));
    await page.clock.runFor(10);
    assert.ok(await page.isVisible('.race-track'), 'the race stays on screen');
    assert.equal(await page.textContent('#game-step'), 'Horse Race');
    const pos = () => page.$eval('.race-runner', (r) => r.style.getPropertyValue('--pos'));
    assert.equal(await pos(), String(ticks[0][12]), 'the race is shown from the step it is at');
    for (const step of [13, 14, 15]) links[0].send(JSON.stringify({ type: 'race_tick', step, positions: ticks.map((l) => l[step]) }));
    await page.waitForFunction((want) => document.querySelector('.race-runner')?.style.getPropertyValue('--pos') === want, String(ticks[0][15]));
    assert.equal(await page.locator('.race-lane.winner').count(), 0, 'no winner before the result');
    links[0].send(JSON.stringify({
      type: 'race_result', winner: 0, winner_name: HORSES[0].name, winner_odds: 2, order: [0, 1, 2, 3, 4, 5], podium: HORSES.slice(0, 3).map((h) => h.name),
      horses: HORSES, leaderboard: [{ pid: 'p1', name: 'Ana', score: 600, avatar: null }], last: false,
    }));
    await page.waitForSelector('.race-result');
    assert.ok(await page.isVisible('#game-next'), 'Next is offered on the result');
    await check_a11y(page, 'host: race result after coming back');
    // A two-option result seen without its prompt: the answer, and no empty option tiles.
    links[0].send(JSON.stringify({ type: 'binary_result', correct: 1, correct_text: 'Lower', fact: 'It is 8,849 m.', leaderboard: [{ pid: 'p1', name: 'Ana', score: 900, avatar: null }] }));
    await page.waitForSelector('.binary-result');
    assert.equal(await page.textContent('#binary-answer strong'), 'Lower');
    assert.equal(await page.locator('.binary-result .q-option').count(), 0);
    assert.ok(await page.isVisible('#game-next'));
    await check_a11y(page, 'host: two-option result after coming back');
    assert.deepEqual(errors, []);
    await context.close();
  });
});
