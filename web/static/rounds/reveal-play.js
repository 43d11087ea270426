// @ts-check
/**
 * The phone in Slow Reveal: the options as big buttons (one guess, final once the server locks
 * it), the time left, the picture too when the host mirrors it, a word when a guess came too
 * soon, then whether the guess was right, how much of the picture it took and the points.
 */
import { el, fill } from '../dom.js';
import { list, num, points, text } from '../game-look.js';
import { PhoneClock, answer_buttons, gain_text, lock_buttons, own_move, phone_result, phone_screen } from './kit.js';

export class RevealPlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {number|null} */ this.choice = null;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.lock_line = null;
    /** @type {HTMLImageElement|null} */ this.picture = null;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'reveal_prompt': this.show_prompt(msg); return true;
      case 'reveal_stage':
        if (this.picture && text(msg.image)) this.picture.src = text(msg.image);
        return true;
      case 'reveal_too_early':
        if (this.lock_line && this.choice === null) this.lock_line.textContent = text(msg.message) || 'Too early!';
        return true;
      case 'reveal_locked': this.show_locked(num(msg.choice, -1), num(msg.pct)); return true;
      case 'reveal_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    phone_screen(s);
    this.choice = null;
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'reveal-lock', 'aria-live': 'polite' } });
    this.buttons = answer_buttons(list(msg.options).map((o) => text(o)), { cls: 'reveal-answer', pick: (i) => this.pick(i) });
    this.picture = text(msg.image) ? /** @type {HTMLImageElement} */ (el('img', {
      class: 'reveal-picture reveal-phone-picture', attrs: { id: 'reveal-phone-picture', src: text(msg.image), alt: 'The picture, partly uncovered' },
    })) : null;
    fill(s.content, [el('div', { class: 'phone-q reveal-phone' }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: 'Slow Reveal' })]),
      el('h1', { class: 'phone-q-text', text: text(msg.text) || 'Who or what is this?', attrs: { id: 'reveal-phone-text' } }),
      this.picture,
      this.clock.row(msg, 25, 'reveal-time'),
      this.lock_line,
      el('div', { class: 'answers reveal-answers', attrs: { role: 'group', 'aria-label': 'The possible answers' } }, this.buttons),
    ])]);
    if (!this.picture) this.lock_line.textContent = 'Watch the big screen — the sooner you know it, the more it scores.';
    // Back mid-round after guessing: the guess stands.
    // (The prompt's own `pct` is how much is uncovered, not the guess's.)
    const move = own_move(msg, ['choice']);
    if (move) this.show_locked(num(move.choice, -1), num(move.pct));
  }

  /** @private @param {number} i */
  pick(i) {
    if (this.choice !== null) return;
    this.stage.send({ type: 'reveal_answer', choice: i });
  }

  /** @private @param {number} choice @param {number} pct */
  show_locked(choice, pct) {
    this.choice = choice;
    lock_buttons(this.buttons, (_b, i) => i === choice);
    if (this.lock_line) this.lock_line.textContent = `🔒 Locked in at ${pct}% uncovered — waiting for the others…`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.picture = null;
    const guessed = msg.pct !== null && msg.pct !== undefined;
    const right = guessed && Boolean(msg.correct);
    const rank = num(msg.rank);
    phone_result(this.stage, {
      id: 'reveal-phone-result',
      tone: !guessed ? 'none' : right ? 'right' : 'wrong',
      verdict: !guessed ? 'No guess this time' : right ? '✅ Right!' : '❌ Not this time',
      lines: [
        text(msg.image) ? el('img', { class: 'reveal-picture reveal-phone-picture clear', attrs: { src: text(msg.image), alt: `The picture: ${text(msg.answer)}` } }) : null,
        el('p', { class: 'reveal-gain', text: gain_text(msg.gained) }),
        el('p', { class: 'reveal-answer' }, ['It was: ', el('strong', { text: text(msg.answer) })]),
        guessed ? el('p', { class: 'reveal-when', attrs: { id: 'reveal-when' }, text: `You guessed at ${num(msg.pct)}% uncovered` }) : null,
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}${rank > 0 ? ` · place ${rank}` : ''}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
