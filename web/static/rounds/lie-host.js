// @ts-check
/**
 * The big screen in Lie Detector: the fact while the phones write, every option while they pick,
 * and the result: the truth first, then each lie with its author and who fell for it. What
 * players typed (lies and names) is only ever set as text.
 */
import { el, fill } from '../dom.js';
import { num, text, list } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, phase_foot } from './kit.js';

export class LieHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    this.fact = '';
    /** @type {HTMLElement|null} */ this.count = null;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'lie_prompt': this.show_prompt(msg); return true;
      case 'lie_progress': this.show_count(`${num(msg.written)} of ${num(msg.players)} lies written`); return true;
      case 'lie_pick': this.show_pick(msg); return true;
      case 'lie_pickprogress': this.show_count(`${num(msg.picked)} of ${num(msg.players)} have picked`); return true;
      case 'lie_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /**
   * @private
   * @param {Record<string, any>} msg
   * @param {string} heading
   * @param {HTMLElement|null} middle
   * @param {number} fallback
   */
  phase(msg, heading, middle, fallback) {
    const s = this.stage;
    host_screen(s, 'Lie Detector');
    this.count = count_line('lie-count');
    fill(s.body, [el('div', { class: 'q-screen lie-screen' }, [
      el('div', { class: 'q-head' }, [el('span', { class: 'q-category', text: `🤥 ${heading}` })]),
      el('div', { class: 'q-main' }, [el('h2', { class: 'q-text lie-fact', text: this.fact, attrs: { id: 'lie-host-fact' } })]),
      middle,
      phase_foot(this.clock.start(msg, fallback, { id: 'lie-clock' }), this.count),
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    this.fact = text(msg.text);
    this.phase(msg, 'Write a believable lie on your phone', el('p', { class: 'lie-how', text: 'Fill the blank with something convincing. Fool your friends!' }), 45);
    this.show_count(`${num(msg.written)} of ${num(msg.players)} lies written`);
  }

  /** @private @param {Record<string, any>} msg */
  show_pick(msg) {
    this.fact = text(msg.text) || this.fact;
    const options = el('ol', { class: 'lie-host-options', attrs: { id: 'lie-host-options', 'aria-label': 'Which is the truth?' } },
      list(msg.options).map((o) => el('li', { class: 'lie-host-option', text: text(o?.text) })));
    this.phase(msg, 'Which one is the truth? Pick on your phone', options, 30);
    this.show_count(`${num(msg.picked)} of ${num(msg.players)} have picked`);
  }

  /** @private @param {string} line */
  show_count(line) {
    if (this.count) this.count.textContent = line;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.count = null;
    this.fact = text(msg.text) || this.fact;
    host_result(this.stage, {
      cls: 'lie-result',
      label: 'Lie Detector',
      board: list(msg.leaderboard),
      last: Boolean(msg.last),
      left: [
        el('h2', { class: 'reveal-q', text: this.fact }),
        el('ol', { class: 'lie-rows', attrs: { id: 'lie-rows', 'aria-label': 'Every answer and who picked it' } }, list(msg.rows).map((r) => {
          const picks = num(r.picks);
          const truth = Boolean(r.truth);
          const by = truth ? `✓ ${text(r.author) || 'THE TRUTH'}` : text(r.author);
          const fooled = truth ? `${picks} spotted it` : picks === 0 ? 'fooled nobody' : `fooled ${picks}`;
          return el('li', { class: `lie-row${truth ? ' truth' : ''}`, dataset: { sid: text(r.sid) } }, [
            el('span', { class: 'lie-text', text: text(r.text) }),
            el('span', { class: 'lie-by', text: by }),
            el('span', { class: 'lie-picks', text: fooled }),
          ]);
        })),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
