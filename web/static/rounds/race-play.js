// @ts-check
/**
 * The phone in the Horse Race: pick a runner, then one of three stakes (or sit the race out),
 * the bet confirmed while the others decide, the race with the backed horse's lane marked, and
 * what the bet won or lost.
 */
import { el, fill } from '../dom.js';
import { num, points, text, list, reduced_motion } from '../game-look.js';
import { PhoneClock, gain_text, own_move, phase_left, phone_result, phone_screen } from './kit.js';
import { RaceTrack, safe_colour } from './race-track.js';

const STAKES = [100, 300, 500];

export class RacePlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>[]} */ this.horses = [];
    /** @type {number|null} */ this.horse = null;
    this.placed = false;
    /** @type {HTMLElement|null} */ this.stake_box = null;
    this.clock = new PhoneClock((secs) => `${secs}s left to bet`);
    this.track = new RaceTrack();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'race_bet': this.show_betting(msg); return true;
      case 'race_placed': this.show_placed(msg); return true;
      case 'race_run': this.show_run(msg); return true;
      case 'race_tick': this.track.step_to(list(msg.positions), msg.winner); return true;
      case 'race_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_betting(msg) {
    const s = this.stage;
    phone_screen(s);
    this.horses = list(msg.horses);
    this.horse = null;
    this.placed = false;
    const pick = this.horses.map((h, i) => el('button', {
      type: 'button', class: 'race-pick', dataset: { index: i }, attrs: { 'aria-pressed': 'false' },
      on: { click: () => this.choose(i) },
    }, [
      el('span', { class: 'race-silk', attrs: { 'aria-hidden': 'true', style: `--silk: ${safe_colour(h.color)}` }, text: String(i + 1) }),
      el('span', { class: 'race-name', text: text(h.name) }),
      el('span', { class: 'race-odds', text: `${num(h.odds, 3)} to 1` }),
    ]));
    this.stake_box = el('div', { class: 'race-stakes', attrs: { role: 'group', 'aria-label': 'Your stake' } }, STAKES.map((v) => el('button', {
      type: 'button', class: 'primary race-stake', text: `Bet ${points(v)}`, dataset: { stake: v }, disabled: true,
      on: { click: () => this.bet(v) },
    })));
    fill(s.content, [el('div', { class: 'race-phone' }, [
      el('h1', { class: 'plain-title', text: 'Pick a horse' }),
      el('p', { class: 'plain-text', text: `You have ${points(msg.you)} points.` }),
      this.clock.line(msg, 25, 'race-time'),
      el('div', { class: 'race-picks', attrs: { role: 'group', 'aria-label': 'Runners' } }, pick),
      this.stake_box,
      el('button', { type: 'button', class: 'race-safe', text: 'Sit this race out', attrs: { id: 'race-safe' }, on: { click: () => this.bet(0, true) } }),
    ])]);
    // Back after betting (or sitting out): the bet stands.
    const move = own_move(msg, ['horse', 'stake', 'safe']);
    if (move) this.show_placed(move);
  }

  /** @private @param {number} i */
  choose(i) {
    if (this.placed) return;
    this.horse = i;
    for (const b of this.stage.content.querySelectorAll('.race-pick')) {
      b.setAttribute('aria-pressed', /** @type {HTMLElement} */ (b).dataset.index === String(i) ? 'true' : 'false');
    }
    for (const b of this.stake_box?.querySelectorAll('button') ?? []) /** @type {HTMLButtonElement} */ (b).disabled = false;
  }

  /** @private @param {number} stake @param {boolean} [safe] */
  bet(stake, safe = false) {
    if (this.placed) return;
    if (!safe && this.horse === null) return;
    this.stage.send({ type: 'race_bet', horse: safe ? -1 : this.horse, stake });
  }

  /** @private @param {Record<string, any>} msg the bet as the server recorded it */
  show_placed(msg) {
    const s = this.stage;
    this.placed = true;
    this.clock.stop();
    phone_screen(s);
    const horse = this.horses[num(msg.horse, -1)];
    fill(s.content, [el('div', { class: 'plain centered', attrs: { id: 'race-placed' } }, [
      el('p', { class: 'big-emoji', text: msg.safe ? '🪑' : '🎟️', attrs: { 'aria-hidden': 'true' } }),
      el('h1', { class: 'plain-title', text: msg.safe ? 'Sitting this one out' : `${points(msg.stake)} on ${text(horse?.name)}` }),
      el('p', { class: 'plain-text', text: 'Waiting for the others to bet…' }),
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_run(msg) {
    const s = this.stage;
    phone_screen(s);
    this.clock.stop();
    const mine = msg.your_horse_index === null || msg.your_horse_index === undefined ? null : num(msg.your_horse_index, -1);
    const horses = list(msg.horses);
    fill(s.content, [el('div', { class: 'race-phone running' }, [
      el('h1', { class: 'plain-title', text: mine !== null && horses[mine] ? `Go, ${text(horses[mine].name)}!` : 'And they’re off!' }),
      this.track.build(horses, mine),
    ])]);
    this.track.start(list(msg.ticks), num(msg.tick_ms, 1100), reduced_motion());
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.track.stop();
    const gained = num(msg.gained);
    const title = msg.safe ? 'You sat this one out'
      : msg.won ? `🏆 ${text(msg.your_horse)} won!`
        : msg.placed ? `${text(msg.your_horse)} came ${text(msg.placed)}`
          : msg.your_horse ? `${text(msg.your_horse)} didn’t place` : 'No bet this time';
    phone_result(this.stage, {
      id: 'race-phone-result',
      tone: gained > 0 ? 'right' : gained < 0 ? 'wrong' : 'none',
      verdict: title,
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(gained, 'No points won or lost') }),
        el('p', { class: 'reveal-answer', text: `Winner: ${text(msg.winner_name)}` }),
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)} · ${num(msg.rank) > 0 ? `place ${num(msg.rank)}` : ''}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
    this.track.stop();
  }
}
