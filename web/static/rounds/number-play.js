// @ts-check
/**
 * The phone in Guess the Number: the question, the time left and a box that brings up the
 * phone's number keyboard. What is typed is read here first, and anything that is not a number
 * the round can take gets a plain sentence and stays in the box to be corrected. A guess the
 * server has taken is shown as it was recorded, and can be changed until the time is up. Then
 * the answer, the guess and how close it came.
 */
import { el, fill } from '../dom.js';
import { num, ordinal, points, text } from '../game-look.js';
import { PhoneClock, gain_text, own_move, phone_result, phone_screen } from './kit.js';
import { read_guess, show_num } from './number-look.js';

/** How much a box takes: more than any number the round accepts. */
const MAX_TYPED = 24;

export class NumberPlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {HTMLInputElement|null} */ this.input = null;
    /** @type {HTMLElement|null} */ this.status = null;
    /** @type {HTMLButtonElement|null} */ this.send_button = null;
    /** The guess the server has, or null. @type {number|null} */ this.taken = null;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'number_prompt': this.show_prompt(msg); return true;
      case 'number_guessed': this.show_taken(num(msg.value)); return true;
      case 'number_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    phone_screen(s);
    this.taken = null;
    this.input = /** @type {HTMLInputElement} */ (el('input', {
      type: 'text', class: 'number-input',
      attrs: {
        id: 'number-input', inputmode: 'decimal', maxlength: MAX_TYPED, autocomplete: 'off', autocorrect: 'off',
        spellcheck: 'false', enterkeyhint: 'send', 'aria-label': 'Your guess', 'aria-describedby': 'number-status',
      },
      on: { input: () => this.typing() },
    }));
    const sign = el('button', {
      type: 'button', class: 'number-sign', text: '±',
      attrs: { id: 'number-sign', 'aria-label': 'Switch between plus and minus' },
      on: { click: () => this.flip_sign() },
    });
    this.send_button = /** @type {HTMLButtonElement} */ (el('button', {
      type: 'submit', class: 'primary wide number-send', text: 'Send my guess', attrs: { id: 'number-send' },
    }));
    this.status = el('p', { class: 'below-line', attrs: { id: 'number-status', role: 'status' }, text: 'Closest guess wins. Type a number.' });
    const form = el('form', {
      class: 'number-form', attrs: { id: 'number-form', novalidate: true },
      on: { submit: (/** @type {Event} */ ev) => { ev.preventDefault(); this.submit(); } },
    }, [el('div', { class: 'number-entry' }, [sign, this.input]), this.send_button]);
    fill(s.content, [el('div', { class: 'phone-q number-phone', attrs: { id: 'number-phone' } }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: '🔢 Guess the Number' })]),
      el('h1', { class: 'phone-q-text', text: text(msg.text), attrs: { id: 'number-phone-text' } }),
      this.clock.row(msg, 30, 'number-time'),
      form,
      this.status,
    ])]);
    // Back while guessing is open, with a guess already in: it stands, and can still be changed.
    const move = own_move(msg, ['value']);
    if (move && Number.isFinite(Number(move.value))) {
      this.input.value = String(Number(move.value));
      this.show_taken(Number(move.value));
    }
  }

  /** @private */
  typing() {
    if (!this.input || this.input.getAttribute('aria-invalid') !== 'true') return;
    this.input.removeAttribute('aria-invalid');
    this.set_status(this.taken === null ? 'Closest guess wins. Type a number.' : this.taken_line(this.taken), false);
  }

  /** @private */
  flip_sign() {
    if (!this.input) return;
    const v = this.input.value.trim();
    this.input.value = v.startsWith('-') || v.startsWith('\u2212') ? v.slice(1) : `-${v}`;
    this.input.focus();
    this.typing();
  }

  /** @private */
  submit() {
    if (!this.input) return;
    const read = read_guess(this.input.value);
    if (read.problem !== undefined) {
      this.input.setAttribute('aria-invalid', 'true');
      this.set_status(read.problem, true);
      this.input.focus();
      return;
    }
    if (!this.stage.send({ type: 'number_guess', value: read.value })) {
      this.set_status('Not connected — try again in a moment.', true);
      return;
    }
    this.set_status('Sending…', false);
  }

  /** @private @param {number} value the guess as the server recorded it */
  show_taken(value) {
    this.taken = value;
    if (this.send_button) this.send_button.textContent = 'Change my guess';
    this.set_status(this.taken_line(value), false);
    this.status?.classList.add('taken');
  }

  /** @private @param {number} value */
  taken_line(value) {
    return `🔒 Your guess: ${show_num(value)}. Change it any time before the clock runs out.`;
  }

  /** @private @param {string} line @param {boolean} refused */
  set_status(line, refused) {
    if (!this.status) return;
    this.status.textContent = line;
    this.status.classList.toggle('refused', refused);
    if (refused) this.status.classList.remove('taken');
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.input = null;
    const guessed = msg.your_guess !== null && msg.your_guess !== undefined;
    const gained = num(msg.gained);
    const rank = num(msg.rank);
    phone_result(this.stage, {
      id: 'number-phone-result',
      tone: !guessed ? 'none' : gained > 0 ? 'right' : 'wrong',
      verdict: !guessed ? 'No guess this time' : gained >= 1000 ? '🎯 Spot on!' : gained > 0 ? '✅ Close!' : '❌ Too far off',
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(gained) }),
        el('p', { class: 'reveal-answer', attrs: { id: 'number-phone-answer' } }, ['The answer: ', el('strong', { text: show_num(msg.answer) })]),
        guessed ? el('p', { class: 'reveal-answer', attrs: { id: 'number-phone-guess' } }, [
          'Your guess: ', el('strong', { text: show_num(msg.your_guess) }), ` — ${text(msg.reason)}`,
        ]) : null,
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}${rank > 0 ? ` · ${ordinal(rank)} place` : ''}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
