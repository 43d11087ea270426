// @ts-check
/**
 * The big screen of Odd One Out: the four options with the clock and the answered count, then
 * the odd one marked among them, why it is the odd one, and the leaderboard.
 */
import { el, fill } from '../dom.js';
import { list, num, text } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, option_grid, phase_foot } from './kit.js';

const TITLE = 'Odd One Out';

/** @param {unknown} v @returns {string[]} */
function texts(v) {
  return list(v).map((o) => text(o));
}

export class OddOneHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {HTMLElement|null} */ this.answered = null;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'oddone_prompt': this.show_prompt(msg); return true;
      case 'oddone_progress': this.show_progress(num(msg.answered), num(msg.players)); return true;
      case 'oddone_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    host_screen(s, TITLE);
    this.answered = count_line('oddone-answered');
    fill(s.body, [el('div', { class: 'q-screen oddone-screen' }, [
      el('div', { class: 'q-head' }, [
        el('span', { class: 'q-category', text: TITLE }),
        text(msg.pack) ? el('span', { class: 'q-pack', text: text(msg.pack) }) : null,
      ]),
      el('div', { class: 'q-main' }, [el('h2', { class: 'q-text', text: text(msg.text) || 'Which is the odd one out?', attrs: { id: 'oddone-text' } })]),
      option_grid(texts(msg.options), { label: 'The four options', cls: 'oddone-options' }),
      phase_foot(this.clock.start(msg, 15, { id: 'oddone-clock' }), this.answered),
    ])]);
    this.show_progress(num(msg.answered), num(msg.players));
  }

  /** @private @param {number} answered @param {number} players */
  show_progress(answered, players) {
    if (this.answered) this.answered.textContent = `${answered} of ${players} answered`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.answered = null;
    const options = texts(msg.options);
    const fact = text(msg.fact);
    host_result(this.stage, {
      cls: 'oddone-result',
      label: TITLE,
      board: list(msg.leaderboard),
      sound: 'reveal',
      left: [
        el('h2', { class: 'reveal-q', text: text(msg.text) || 'Which is the odd one out?' }),
        options.length ? option_grid(options, { correct: num(msg.correct, -1), label: 'The four options', cls: 'oddone-options', right_text: '✓ Odd one out' }) : null,
        el('p', { class: 'reveal-got', attrs: { id: 'oddone-answer' } }, ['The odd one out: ', el('strong', { text: text(msg.correct_text) })]),
        fact ? el('p', { class: 'reveal-fact', attrs: { id: 'oddone-fact' } }, [el('strong', { text: 'Why? ' }), fact]) : null,
      ],
    });
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
