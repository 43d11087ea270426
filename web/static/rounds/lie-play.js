// @ts-check
/**
 * The phone in Lie Detector: the fact with its blank and a box for a believable lie (the server
 * may refuse it, and says why), a waiting card once it is in, then the options to pick the truth
 * from (never the player's own lie), and the result: found or fooled, and how many fell for the
 * player's lie. Everything other players typed is shown as text only.
 */
import { el, fill } from '../dom.js';
import { Countdown, num, points, ordinal, text, list } from '../game-look.js';

/** @typedef {import('./binary-play.js').PhoneStage} PhoneStage */

/** The longest lie the server keeps. */
const MAX_LIE = 60;

export class LiePlay {
  /** @param {PhoneStage} stage */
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
    /** @type {HTMLElement|null} */ this.time_text = null;
    /** @type {HTMLElement|null} */ this.time_fill = null;
    /** @type {HTMLElement|null} */ this.body = null;
    this.clock = new Countdown((left, fraction) => {
      if (this.time_text) this.time_text.textContent = `${Math.ceil(left)}s`;
      if (this.time_fill) this.time_fill.style.transform = `scaleX(${Math.max(0, Math.min(1, fraction))})`;
    });
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'lie_prompt': this.show_prompt(msg); return true;
      case 'lie_rejected': this.show_refusal(text(msg.message)); return true;
      case 'lie_written': this.show_written(); return true;
      case 'lie_pick': this.show_pick(msg); return true;
      case 'lie_picked': this.show_picked(); return true;
      case 'lie_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {string} title @param {number} time */
  frame(title, time) {
    this.time_text = el('span', { class: 'time-text', attrs: { id: 'lie-time' } });
    this.time_fill = el('span', { class: 'time-fill' });
    this.body = el('div', { class: 'lie-body' });
    fill(this.stage.content, [el('div', { class: 'phone-q lie-phone', attrs: { id: 'lie-phone' } }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: '🤥 Lie Detector' }), el('span', { class: 'q-number', text: title })]),
      el('h1', { class: 'phone-q-text lie-fact', text: this.fact, attrs: { id: 'lie-fact' } }),
      el('div', { class: 'time-row' }, [el('div', { class: 'time-bar', attrs: { 'aria-hidden': 'true' } }, [this.time_fill]), this.time_text]),
      this.body,
    ])]);
    this.clock.start(time, time);
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    s.set_screen('bonus');
    this.fact = text(msg.text);
    this.lie = '';
    this.written = false;
    this.frame('Write a lie', num(msg.time, 45));
    this.show_form();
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

  /** @private */
  show_written() {
    this.written = true;
    this.lie = this.pending;
    if (!this.body) return;
    fill(this.body, [el('div', { class: 'lie-waiting', attrs: { id: 'lie-waiting' } }, [
      el('p', { class: 'plain-title', text: '✍️ Lie locked in' }),
      el('p', { class: 'lie-mine' }, ['“', el('strong', { text: this.lie.trim().slice(0, MAX_LIE) }), '”']),
      el('p', { class: 'muted', text: 'Waiting for the others…' }),
      el('button', { type: 'button', class: 'wide', text: 'Change my lie', attrs: { id: 'lie-change' }, on: { click: () => this.show_form() } }),
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_pick(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    s.set_screen('bonus');
    this.fact = text(msg.text) || this.fact;
    this.picked = null;
    this.frame('Spot the truth', num(msg.time, 30));
    this.buttons = list(msg.options).map((o) => /** @type {HTMLButtonElement} */ (el('button', {
      type: 'button', class: 'answer lie-option', dataset: { sid: text(o?.sid) },
      on: { click: () => this.pick(text(o?.sid)) },
    }, [el('span', { class: 'opt-text', text: text(o?.text) })])));
    this.status = el('p', { class: 'below-line', attrs: { id: 'lie-status', role: 'status' }, text: 'Which one is the real answer?' });
    if (this.body) fill(this.body, [el('div', { class: 'lie-options', attrs: { role: 'group', 'aria-label': 'Pick the truth' } }, this.buttons), this.status]);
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
    for (const b of this.buttons) {
      const mine = b.dataset.sid === this.picked;
      b.disabled = true;
      b.classList.toggle('chosen', mine);
      b.setAttribute('aria-pressed', mine ? 'true' : 'false');
    }
    if (this.status) this.status.textContent = '🔒 Locked in — waiting for the others…';
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    this.clock.stop();
    s.set_screen('bonus_result');
    const found = Boolean(msg.found);
    const fooled = num(msg.fooled);
    const rank = num(msg.rank);
    const board = list(msg.racers);
    const picked = this.picked !== null;
    fill(s.content, [el('div', { class: `phone-reveal ${found ? 'right' : picked ? 'wrong' : 'none'}`, attrs: { id: 'lie-phone-result' } }, [
      el('h1', { class: 'reveal-verdict', text: found ? '🕵️ You spotted the truth!' : picked ? '😵 Fooled!' : 'No pick this time' }),
      el('p', { class: 'reveal-gain', text: `+${points(msg.gained)} points` }),
      el('p', { class: 'reveal-answer' }, ['The truth: ', el('strong', { text: text(msg.answer) })]),
      this.written ? el('p', { class: 'lie-fooled', attrs: { id: 'lie-fooled' }, text: fooled === 0 ? 'Your lie fooled nobody.' : `Your lie fooled ${fooled} ${fooled === 1 ? 'player' : 'players'}!` }) : null,
      el('div', { class: 'reveal-stats' }, [
        rank ? el('p', { text: `You’re ${ordinal(rank)} of ${board.length || rank}` }) : null,
        el('p', { text: `${points(msg.score)} points` }),
      ]),
    ])]);
  }

  stop() {
    this.clock.stop();
  }
}
