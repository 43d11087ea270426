// @ts-check
/**
 * The big screen of the two-option rounds (Hi or Lo, Before or After, Real or Fake): the prompt
 * with its two options, the clock and the answered count, then the result with the right option
 * marked, the item's fact and the leaderboard.
 */
import { el, fill } from '../dom.js';
import { num, text, list } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, option_grid, phase_foot } from './kit.js';

export class BinaryHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>|null} */
    this.prompt = null;
    /** @type {HTMLElement|null} */ this.answered = null;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'binary_prompt': this.show_prompt(msg); return true;
      case 'binary_progress': this.show_progress(num(msg.answered), num(msg.players)); return true;
      case 'binary_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    host_screen(s, text(msg.title) || 'Two options');
    this.prompt = msg;
    this.answered = count_line('binary-answered');
    fill(s.body, [el('div', { class: 'q-screen binary-screen', dataset: { kind: text(msg.kind) } }, [
      el('div', { class: 'q-head' }, [
        el('span', { class: 'q-category', text: text(msg.title) }),
        text(msg.pack) ? el('span', { class: 'q-pack', text: text(msg.pack) }) : null,
      ]),
      el('div', { class: 'q-main' }, [el('h2', { class: 'q-text', text: text(msg.text) || 'Which one?', attrs: { id: 'binary-text' } })]),
      option_grid([text(msg.a), text(msg.b)], { label: 'The two options', cls: 'binary-options' }),
      phase_foot(this.clock.start(msg, 12, { id: 'binary-clock', cls: 'binary-clock' }), this.answered),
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
    // A big screen that came back on the result never saw the prompt: the answer says it all.
    const p = this.prompt;
    const correct = num(msg.correct) === 1 ? 1 : 0;
    const fact = text(msg.fact);
    host_result(this.stage, {
      cls: 'binary-result',
      label: text(p?.title) || 'Two options',
      board: list(msg.leaderboard),
      sound: 'reveal',
      left: [
        el('h2', { class: 'reveal-q', text: text(p?.text) || text(p?.title) || 'Two options' }),
        p ? option_grid([text(p.a), text(p.b)], { correct, label: 'The two options', cls: 'binary-options' }) : null,
        el('p', { class: 'reveal-got', attrs: { id: 'binary-answer' } }, ['The answer: ', el('strong', { text: text(msg.correct_text) })]),
        fact ? el('p', { class: 'reveal-fact', attrs: { id: 'binary-fact' } }, [el('strong', { text: 'Did you know? ' }), fact]) : null,
      ],
    });
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
