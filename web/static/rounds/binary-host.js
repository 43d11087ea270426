// @ts-check
/**
 * The big screen of the two-option rounds (Hi or Lo, Before or After, Real or Fake): the prompt
 * with its two options, the clock and the answered count, then the result with the right option
 * marked, the item's fact and the leaderboard.
 */
import { el, fill } from '../dom.js';
import { Countdown, option_badge, paint_option, num, text, list } from '../game-look.js';

/**
 * What a round screen needs from the game stage it draws on.
 * @typedef {{
 *   enter: () => void,
 *   body: HTMLElement,
 *   step: HTMLElement,
 *   overlays: { clear: () => void },
 *   set_screen: (s: any) => void,
 *   board_list: (board: Record<string, any>[], rows: number, movement: boolean) => HTMLElement,
 *   sounds: { play: (name: string) => void },
 *   send: (msg: Record<string, any>) => boolean,
 * }} HostStage
 */

export class BinaryHost {
  /** @param {HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>|null} */
    this.prompt = null;
    /** @type {HTMLElement|null} */ this.clock_number = null;
    /** @type {HTMLElement|null} */ this.answered = null;
    this.clock = new Countdown((left) => {
      if (this.clock_number) this.clock_number.textContent = String(Math.ceil(left));
    });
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

  /** @private @param {string[]} options @param {number} correct */
  options(options, correct) {
    return el('ol', { class: 'q-options n2 binary-options', attrs: { 'aria-label': 'The two options' } }, options.map((o, i) => {
      const li = el('li', {
        class: `q-option${correct < 0 ? '' : i === correct ? ' right' : ' wrong'}`,
        dataset: { index: i },
      }, [
        option_badge(i),
        el('span', { class: 'opt-text', text: o }),
        i === correct ? el('span', { class: 'right-mark', text: '✓ Right' }) : null,
      ]);
      paint_option(li, i);
      return li;
    }));
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    s.set_screen('bonus');
    this.prompt = msg;
    s.step.textContent = text(msg.title) || 'Two options';
    this.clock_number = el('span', { class: 'clock-number binary-clock', attrs: { id: 'binary-clock' } });
    this.answered = el('p', { class: 'answered-count', attrs: { id: 'binary-answered', 'aria-live': 'polite' } });
    fill(s.body, [el('div', { class: 'q-screen binary-screen', dataset: { kind: text(msg.kind) } }, [
      el('div', { class: 'q-head' }, [
        el('span', { class: 'q-category', text: text(msg.title) }),
        text(msg.pack) ? el('span', { class: 'q-pack', text: text(msg.pack) }) : null,
      ]),
      el('div', { class: 'q-main' }, [el('h2', { class: 'q-text', text: text(msg.text) || 'Which one?', attrs: { id: 'binary-text' } })]),
      this.options([text(msg.a), text(msg.b)], -1),
      el('div', { class: 'q-foot' }, [
        el('div', { class: 'clock', attrs: { role: 'timer', 'aria-label': 'Seconds left' } }, [this.clock_number]),
        el('div', { class: 'answered' }, [this.answered]),
      ]),
    ])]);
    this.show_progress(num(msg.answered), num(msg.players));
    const time = num(msg.time, 12);
    this.clock.start(time, time);
  }

  /** @private @param {number} answered @param {number} players */
  show_progress(answered, players) {
    if (!this.answered) return;
    this.answered.textContent = `${answered} of ${players} answered`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    this.clock.stop();
    this.answered = null;
    s.set_screen('bonus_result');
    const p = this.prompt ?? {};
    const correct = num(msg.correct) === 1 ? 1 : 0;
    const fact = text(msg.fact);
    fill(s.body, [el('div', { class: 'reveal-screen binary-result' }, [
      el('div', { class: 'reveal-left' }, [
        el('h2', { class: 'reveal-q', text: text(p.text) || text(p.title) }),
        this.options([text(p.a), text(p.b)], correct),
        el('p', { class: 'reveal-got', attrs: { id: 'binary-answer' } }, [
          'The answer: ', el('strong', { text: text(msg.correct_text) }),
        ]),
        fact ? el('p', { class: 'reveal-fact', attrs: { id: 'binary-fact' } }, [el('strong', { text: 'Did you know? ' }), fact]) : null,
      ]),
      el('section', { class: 'board', attrs: { 'aria-label': 'Leaderboard' } }, [
        el('h3', { text: 'Leaderboard' }),
        s.board_list(list(msg.leaderboard), 8, false),
      ]),
    ])]);
    s.sounds.play('reveal');
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
