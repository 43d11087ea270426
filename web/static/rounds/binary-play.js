// @ts-check
/**
 * The phone in the two-option rounds: two big buttons (one tap locks the choice), the time left,
 * "locked in" while the others decide, then whether the tap was right and the points it gained.
 */
import { el, fill } from '../dom.js';
import { num, points, text } from '../game-look.js';
import { LOCKED_IN, PhoneClock, answer_buttons, gain_text, lock_buttons, own_move, phone_result, phone_screen } from './kit.js';

export class BinaryPlay {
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
      case 'binary_prompt': this.show_prompt(msg); return true;
      case 'binary_locked': {
        const choice = num(msg.choice, -1);
        if (choice === 0 || choice === 1) this.show_locked(choice);
        return true;
      }
      case 'binary_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    phone_screen(s);
    this.choice = null;
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'binary-lock', 'aria-live': 'polite' } });
    this.buttons = answer_buttons([text(msg.a), text(msg.b)], { cls: 'binary-answer', pick: (i) => this.pick(i) });
    fill(s.content, [el('div', { class: 'phone-q binary-phone' }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: text(msg.title) })]),
      el('h1', { class: 'phone-q-text', text: text(msg.text) || 'Which one?', attrs: { id: 'binary-phone-text' } }),
      this.clock.row(msg, 12, 'binary-time'),
      this.lock_line,
      el('div', { class: 'answers n2', attrs: { role: 'group', 'aria-label': 'The two options' } }, this.buttons),
    ])]);
    // Back mid-item after tapping: the tap stands (-1 when only the fact of it is known).
    const move = own_move(msg, ['choice']);
    if (move) this.show_locked(num(move.choice, -1));
  }

  /** @private @param {number} i */
  pick(i) {
    if (this.choice !== null) return;
    this.stage.send({ type: 'binary_pick', choice: i });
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
    const mine = msg.your_choice === 0 || msg.your_choice === 1 ? num(msg.your_choice) : null;
    const right = mine !== null && mine === num(msg.correct);
    const fact = text(msg.fact);
    phone_result(this.stage, {
      id: 'binary-phone-result',
      tone: mine === null ? 'none' : right ? 'right' : 'wrong',
      verdict: mine === null ? 'No answer this time' : right ? '✅ Right!' : '❌ Not this time',
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(msg.gained) }),
        el('p', { class: 'reveal-answer' }, ['The answer: ', el('strong', { text: text(msg.correct_text) })]),
        fact ? el('p', { class: 'reveal-fact', text: fact }) : null,
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
