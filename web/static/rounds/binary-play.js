// @ts-check
/**
 * The phone in the two-option rounds: two big buttons (one tap locks the choice), the time left,
 * "locked in" while the others decide, then whether the tap was right and the points it gained.
 */
import { el, fill } from '../dom.js';
import { Countdown, option_badge, paint_option, num, points, text } from '../game-look.js';

/**
 * What a round screen needs from the phone's game screen.
 * @typedef {{
 *   enter: () => void,
 *   content: HTMLElement,
 *   overlays: { clear: () => void },
 *   set_screen: (s: any) => void,
 *   send: (msg: Record<string, any>) => boolean,
 * }} PhoneStage
 */

export class BinaryPlay {
  /** @param {PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>|null} */ this.prompt = null;
    /** @type {number|null} */ this.choice = null;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.time_text = null;
    /** @type {HTMLElement|null} */ this.time_fill = null;
    /** @type {HTMLElement|null} */ this.lock_line = null;
    this.clock = new Countdown((left, fraction) => {
      if (this.time_text) this.time_text.textContent = `${Math.ceil(left)}s`;
      if (this.time_fill) this.time_fill.style.transform = `scaleX(${Math.max(0, Math.min(1, fraction))})`;
    });
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'binary_prompt': this.show_prompt(msg); return true;
      case 'binary_locked': this.show_locked(num(msg.choice, -1)); return true;
      case 'binary_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    s.set_screen('bonus');
    this.prompt = msg;
    this.choice = null;
    this.time_text = el('span', { class: 'time-text', attrs: { id: 'binary-time' } });
    this.time_fill = el('span', { class: 'time-fill' });
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'binary-lock', 'aria-live': 'polite' } });
    this.buttons = [text(msg.a), text(msg.b)].map((o, i) => {
      const b = /** @type {HTMLButtonElement} */ (el('button', {
        type: 'button', class: 'answer binary-answer', dataset: { index: i },
        on: { click: () => this.pick(i) },
      }, [option_badge(i), el('span', { class: 'opt-text', text: o })]));
      paint_option(b, i);
      return b;
    });
    fill(s.content, [el('div', { class: 'phone-q binary-phone' }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: text(msg.title) })]),
      el('h1', { class: 'phone-q-text', text: text(msg.text) || 'Which one?', attrs: { id: 'binary-phone-text' } }),
      el('div', { class: 'time-row' }, [el('div', { class: 'time-bar', attrs: { 'aria-hidden': 'true' } }, [this.time_fill]), this.time_text]),
      this.lock_line,
      el('div', { class: 'answers n2', attrs: { role: 'group', 'aria-label': 'The two options' } }, this.buttons),
    ])]);
    const time = num(msg.time, 12);
    this.clock.start(time, time);
  }

  /** @private @param {number} i */
  pick(i) {
    if (this.choice !== null) return;
    this.stage.send({ type: 'binary_pick', choice: i });
  }

  /** @private @param {number} choice */
  show_locked(choice) {
    if (choice !== 0 && choice !== 1) return;
    this.choice = choice;
    this.buttons.forEach((b, i) => {
      b.disabled = true;
      b.classList.toggle('chosen', i === choice);
      b.setAttribute('aria-pressed', i === choice ? 'true' : 'false');
    });
    if (this.lock_line) this.lock_line.textContent = '🔒 Locked in — waiting for the others…';
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    this.clock.stop();
    s.set_screen('bonus_result');
    const mine = msg.your_choice === 0 || msg.your_choice === 1 ? num(msg.your_choice) : null;
    const right = mine !== null && mine === num(msg.correct);
    const verdict = mine === null ? 'No answer this time' : right ? '✅ Right!' : '❌ Not this time';
    const fact = text(msg.fact);
    fill(s.content, [el('div', { class: `phone-reveal ${mine === null ? 'none' : right ? 'right' : 'wrong'}`, attrs: { id: 'binary-phone-result' } }, [
      el('h1', { class: 'reveal-verdict', text: verdict }),
      el('p', { class: 'reveal-gain', text: `+${points(msg.gained)} points` }),
      el('p', { class: 'reveal-answer' }, ['The answer: ', el('strong', { text: text(msg.correct_text) })]),
      fact ? el('p', { class: 'reveal-fact', text: fact }) : null,
      el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` }),
    ])]);
  }

  stop() {
    this.clock.stop();
  }
}
