// @ts-check
/**
 * The phone in Lie Detector: the fact with its blank and a box for a believable lie (the server
 * may refuse it, and says why), a waiting card once it is in, then the options to pick the truth
 * from (never the player's own lie), and the result: found or fooled, and how many fell for the
 * player's lie. Everything other players typed is shown as text only.
 */
import { el, fill } from '../dom.js';
import { num, points, ordinal, text, list } from '../game-look.js';
import { LOCKED_IN, PhoneClock, answer_buttons, gain_text, lock_buttons, own_move, phone_result, phone_screen } from './kit.js';

/** The longest lie the server keeps. */
const MAX_LIE = 60;

export class LiePlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    this.fact = '';
    this.lie = '';
    /** What was last sent, until the server takes it. */
    this.pending = '';
    /** Whether the server took a lie from this phone this round. */
    this.written = false;
    /** @type {string|null} */ this.picked = null;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.status = null;
    /** @type {HTMLElement|null} */ this.body = null;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'lie_prompt': this.show_prompt(msg); return true;
      case 'lie_rejected': this.show_refusal(text(msg.message)); return true;
      case 'lie_written': this.show_written(this.pending); return true;
      case 'lie_pick': this.show_pick(msg); return true;
      case 'lie_picked': this.show_picked(); return true;
      case 'lie_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /**
   * @private
   * @param {Record<string, any>} msg
   * @param {string} title
   * @param {number} fallback
   */
  frame(msg, title, fallback) {
    phone_screen(this.stage);
    this.body = el('div', { class: 'lie-body' });
    fill(this.stage.content, [el('div', { class: 'phone-q lie-phone', attrs: { id: 'lie-phone' } }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: '🤥 Lie Detector' }), el('span', { class: 'q-number', text: title })]),
      el('h1', { class: 'phone-q-text lie-fact', text: this.fact, attrs: { id: 'lie-fact' } }),
      this.clock.row(msg, fallback, 'lie-time'),
      this.body,
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    this.fact = text(msg.text);
    this.lie = '';
    this.written = false;
    this.frame(msg, 'Write a lie', 45);
    // Back while writing, with a lie already in: it stands, and can still be changed.
    const move = own_move(msg, ['lie']);
    if (move) this.show_written(text(move.text ?? move.lie));
    else this.show_form();
  }

  /** @private */
  show_form() {
    if (!this.body) return;
    const input = /** @type {HTMLInputElement} */ (el('input', {
      type: 'text', class: 'lie-input', value: this.lie,
      attrs: { id: 'lie-input', maxlength: MAX_LIE, autocomplete: 'off', autocapitalize: 'none', enterkeyhint: 'send', 'aria-label': 'Your lie for the blank' },
    }));
    this.status = el('p', { class: 'below-line', attrs: { id: 'lie-status', role: 'status' }, text: 'Fill the blank with something believable — but wrong.' });
    const form = el('form', { class: 'lie-form', on: { submit: (/** @type {Event} */ ev) => {
      ev.preventDefault();
      this.pending = input.value;
      if (!this.stage.send({ type: 'lie_submit', text: input.value }) && this.status) this.status.textContent = 'Not connected — try again in a moment.';
    } } }, [
      input,
      el('button', { type: 'submit', class: 'primary wide lie-send', text: 'Send my lie', attrs: { id: 'lie-send' } }),
    ]);
    fill(this.body, [form, this.status]);
  }

  /** @private @param {string} message */
  show_refusal(message) {
    if (this.status) {
      this.status.textContent = message || 'Try another one.';
      this.status.classList.add('refused');
    }
  }

  /** @private @param {string} lie the lie the server took */
  show_written(lie) {
    this.written = true;
    this.lie = lie;
    if (!this.body) return;
    fill(this.body, [el('div', { class: 'lie-waiting', attrs: { id: 'lie-waiting' } }, [
      el('p', { class: 'plain-title', text: '✍️ Lie locked in' }),
      this.lie ? el('p', { class: 'lie-mine' }, ['“', el('strong', { text: this.lie.trim().slice(0, MAX_LIE) }), '”']) : null,
      el('p', { class: 'muted', text: 'Waiting for the others…' }),
      el('button', { type: 'button', class: 'wide', text: 'Change my lie', attrs: { id: 'lie-change' }, on: { click: () => this.show_form() } }),
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_pick(msg) {
    this.fact = text(msg.text) || this.fact;
    this.picked = null;
    this.frame(msg, 'Spot the truth', 30);
    const options = list(msg.options);
    this.buttons = answer_buttons(options.map((o) => text(o?.text)), {
      cls: 'lie-option',
      data: (i) => ({ sid: text(options[i]?.sid) }),
      pick: (i) => this.pick(text(options[i]?.sid)),
    });
    this.status = el('p', { class: 'below-line', attrs: { id: 'lie-status', role: 'status' }, text: 'Which one is the real answer?' });
    if (this.body) fill(this.body, [el('div', { class: 'lie-options', attrs: { role: 'group', 'aria-label': 'Pick the truth' } }, this.buttons), this.status]);
    // Back after picking: the pick stands.
    const move = own_move(msg, ['sid']);
    if (move) {
      this.picked = typeof move.sid === 'string' ? move.sid : '';
      this.show_picked();
    }
  }

  /** @private @param {string} sid */
  pick(sid) {
    if (this.picked !== null) return;
    if (!this.stage.send({ type: 'lie_pick', sid })) {
      if (this.status) this.status.textContent = 'Not connected — tap again in a moment.';
      return;
    }
    this.picked = sid;
  }

  /** @private */
  show_picked() {
    lock_buttons(this.buttons, (b) => b.dataset.sid === this.picked);
    if (this.status) this.status.textContent = LOCKED_IN;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    const found = Boolean(msg.found);
    const fooled = num(msg.fooled);
    const rank = num(msg.rank);
    const board = list(msg.racers);
    const picked = this.picked !== null;
    phone_result(this.stage, {
      id: 'lie-phone-result',
      tone: found ? 'right' : picked ? 'wrong' : 'none',
      verdict: found ? '🕵️ You spotted the truth!' : picked ? '😵 Fooled!' : 'No pick this time',
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(msg.gained) }),
        el('p', { class: 'reveal-answer' }, ['The truth: ', el('strong', { text: text(msg.answer) })]),
        this.written ? el('p', { class: 'lie-fooled', attrs: { id: 'lie-fooled' }, text: fooled === 0 ? 'Your lie fooled nobody.' : `Your lie fooled ${fooled} ${fooled === 1 ? 'player' : 'players'}!` }) : null,
        el('div', { class: 'reveal-stats' }, [
          rank ? el('p', { text: `You’re ${ordinal(rank)} of ${board.length || rank}` }) : null,
          el('p', { text: `${points(msg.score)} points` }),
        ]),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
