// @ts-check
/**
 * The phone in Guess Who: the newest clue large with the earlier ones above it, what a right
 * guess is worth now, four big answer buttons (one tap is final), then "locked in" with the
 * clue it was locked on; the result says whether it was right, on which clue, and the points.
 */
import { el, fill } from '../dom.js';
import { num, points, text, list } from '../game-look.js';
import { PhoneClock, answer_buttons, gain_text, lock_buttons, own_move, phone_result, phone_screen } from './kit.js';

export class GuessWhoPlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {number|null} */ this.choice = null;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.lock_line = null;
    /** @type {HTMLElement|null} */ this.worth = null;
    /** @type {HTMLElement|null} */ this.latest = null;
    /** @type {HTMLOListElement|null} */ this.earlier = null;
    this.total = 0;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'guesswho_prompt': this.show_prompt(msg); return true;
      case 'guesswho_clue': this.show_clue(num(msg.clue), text(msg.text), num(msg.worth)); return true;
      case 'guesswho_locked': this.show_locked(num(msg.choice, -1), num(msg.clue), num(msg.worth)); return true;
      case 'guesswho_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    phone_screen(s);
    this.choice = null;
    this.total = num(msg.total_clues, list(msg.clues).length);
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'guesswho-lock', 'aria-live': 'polite' } });
    this.worth = el('p', { class: 'q-number', attrs: { id: 'guesswho-phone-worth' } });
    this.earlier = el('ol', { class: 'gw-earlier', attrs: { 'aria-label': 'Earlier clues' } });
    this.latest = el('h1', { class: 'phone-q-text gw-latest', attrs: { id: 'guesswho-latest', 'aria-live': 'polite' } });
    this.buttons = answer_buttons(list(msg.options).map(text), { cls: 'guesswho-answer', pick: (i) => this.pick(i) });
    fill(s.content, [el('div', { class: 'phone-q guesswho-phone' }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: text(msg.subject) || 'Who or what is it?' }), this.worth]),
      this.earlier,
      this.latest,
      this.clock.row(msg, 36, 'guesswho-time'),
      this.lock_line,
      el('div', { class: 'answers n4', attrs: { role: 'group', 'aria-label': 'The four answers' } }, this.buttons),
    ])]);
    const clues = list(msg.clues).map(text);
    clues.forEach((c, i) => this.show_clue(i + 1, c, null));
    this.show_worth(num(msg.clue, clues.length || 1), num(msg.worth));
    // Back mid-round after guessing: the guess stands.
    const move = own_move(msg, ['choice']);
    if (move) this.show_locked(num(move.choice, -1), num(move.clue), num(move.worth));
  }

  /** @private @param {number} n @param {string} words @param {number|null} worth */
  show_clue(n, words, worth) {
    if (!this.latest || !this.earlier) return;
    const before = this.latest.textContent;
    if (before && n > 1) {
      this.earlier.append(el('li', { text: before, dataset: { clue: n - 1 } }));
    }
    this.latest.textContent = words;
    this.latest.dataset.clue = String(n);
    if (worth !== null) this.show_worth(n, worth);
  }

  /** @private @param {number} clue @param {number} worth */
  show_worth(clue, worth) {
    if (!this.worth) return;
    this.worth.textContent = this.choice === null ? `Clue ${clue} of ${this.total} · worth ${points(worth)}` : `Clue ${clue} of ${this.total}`;
  }

  /** @private @param {number} i */
  pick(i) {
    if (this.choice !== null) return;
    this.stage.send({ type: 'guesswho_pick', choice: i });
  }

  /** @private @param {number} choice @param {number} clue @param {number} worth */
  show_locked(choice, clue, worth) {
    this.choice = choice;
    lock_buttons(this.buttons, (_b, i) => i === choice);
    if (this.lock_line) this.lock_line.textContent = `🔒 Locked in on clue ${clue} — worth ${points(worth)} if right`;
    const n = num(this.latest?.dataset.clue, clue);
    if (this.worth) this.worth.textContent = `Clue ${n} of ${this.total}`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.latest = null;
    this.earlier = null;
    const you = msg.you && typeof msg.you === 'object' ? msg.you : null;
    const fact = text(msg.fact);
    phone_result(this.stage, {
      id: 'guesswho-phone-result',
      tone: !you ? 'none' : you.right ? 'right' : 'wrong',
      verdict: !you ? 'No guess this time' : you.right ? `✅ Right on clue ${num(you.clue)}!` : '❌ Not this time',
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(you?.points) }),
        el('p', { class: 'reveal-answer' }, ['The answer: ', el('strong', { text: text(msg.answer) })]),
        fact ? el('p', { class: 'reveal-fact', text: fact }) : null,
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
