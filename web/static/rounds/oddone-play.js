// @ts-check
/**
 * The phone in Odd One Out: four big buttons (one tap locks it in), the time left, "locked in"
 * while the others decide, then whether it was the odd one, why, and the points it gained.
 */
import { el, fill } from '../dom.js';
import { list, num, points, text } from '../game-look.js';
import { LOCKED_IN, PhoneClock, answer_buttons, gain_text, lock_buttons, own_move, phone_result, phone_screen } from './kit.js';

export class OddOnePlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {number|null} */ this.choice = null;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.lock_line = null;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'oddone_prompt': this.show_prompt(msg); return true;
      case 'oddone_locked': {
        const choice = num(msg.choice, -1);
        if (choice >= 0 && choice <= 3) this.show_locked(choice);
        return true;
      }
      case 'oddone_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    phone_screen(s);
    this.choice = null;
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'oddone-lock', 'aria-live': 'polite' } });
    const options = list(msg.options).map((o) => text(o));
    this.buttons = answer_buttons(options, { cls: 'oddone-answer', pick: (i) => this.pick(i) });
    fill(s.content, [el('div', { class: 'phone-q oddone-phone' }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: 'Odd One Out' })]),
      el('h1', { class: 'phone-q-text', text: text(msg.text) || 'Which is the odd one out?', attrs: { id: 'oddone-phone-text' } }),
      this.clock.row(msg, 15, 'oddone-time'),
      this.lock_line,
      el('div', { class: `answers n${options.length}`, attrs: { role: 'group', 'aria-label': 'The four options' } }, this.buttons),
    ])]);
    // Back mid-item after tapping: the tap stands (-1 when only the fact of it is known).
    const move = own_move(msg, ['choice']);
    if (move) this.show_locked(num(move.choice, -1));
  }

  /** @private @param {number} i */
  pick(i) {
    if (this.choice !== null) return;
    this.stage.send({ type: 'oddone_pick', choice: i });
  }

  /** @private @param {number} choice */
  show_locked(choice) {
    this.choice = choice;
    lock_buttons(this.buttons, (_b, i) => i === choice);
    if (this.lock_line) this.lock_line.textContent = LOCKED_IN;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    const mine = typeof msg.your_choice === 'number' ? num(msg.your_choice) : null;
    const right = mine !== null && mine === num(msg.correct);
    const fact = text(msg.fact);
    phone_result(this.stage, {
      id: 'oddone-phone-result',
      tone: mine === null ? 'none' : right ? 'right' : 'wrong',
      verdict: mine === null ? 'No answer this time' : right ? '✅ You spotted it!' : '❌ Not that one',
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(msg.gained) }),
        el('p', { class: 'reveal-answer' }, ['The odd one out: ', el('strong', { text: text(msg.correct_text) })]),
        fact ? el('p', { class: 'reveal-fact', text: fact }) : null,
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
