// @ts-check
/**
 * The phone in Wipeout. While climbing: the rung's four options (one tap locks the answer), the
 * time left, the pot and a button to bank it. Between rungs: right, wiped or frozen, the pot, and
 * the bank button again. Off the ladder the phone watches, and says how the player left it and
 * what they keep; at the end, what the ladder paid them.
 */
import { el, fill } from '../dom.js';
import { num, points, text, list } from '../game-look.js';
import { LOCKED_IN, PhoneClock, answer_buttons, gain_text, lock_buttons, own_move, phone_result, phone_screen } from './kit.js';

export class WipeoutPlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {number|null} */ this.choice = null;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.lock_line = null;
    /** @type {HTMLButtonElement|null} */ this.bank_button = null;
    this.banking = false;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'wipeout_prompt': this.show_prompt(msg); return true;
      case 'wipeout_locked': {
        const choice = num(msg.choice, -1);
        if (choice >= 0 && choice <= 3) this.show_locked(choice);
        return true;
      }
      case 'wipeout_banked': this.show_banked(msg); return true;
      case 'wipeout_rung_result': this.show_rung_result(msg); return true;
      case 'wipeout_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /**
   * The bank button, for a climber with something to bank.
   * @private @param {unknown} pot
   */
  bank_row(pot) {
    this.banking = false;
    if (num(pot) <= 0) { this.bank_button = null; return null; }
    this.bank_button = /** @type {HTMLButtonElement} */ (el('button', {
      type: 'button', class: 'wipeout-bank', text: `🏦 Bank ${points(pot)} points`,
      attrs: { id: 'wipeout-bank' }, on: { click: () => this.bank() },
    }));
    return this.bank_button;
  }

  /** @private */
  bank() {
    if (this.banking) return;
    this.banking = true;
    if (this.bank_button) this.bank_button.disabled = true;
    this.stage.send({ type: 'wipeout_bank' });
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    phone_screen(s);
    this.choice = null;
    this.buttons = [];
    const rung = num(msg.rung, 1);
    const head = el('div', { class: 'phone-q-head' }, [
      el('span', { class: 'q-category', text: `Rung ${rung} of ${num(msg.total, rung)} · worth ${points(msg.worth)}` }),
    ]);
    const question = el('h1', { class: 'phone-q-text', text: text(msg.text), attrs: { id: 'wipeout-phone-text' } });
    if (msg.status === 'banked' || msg.status === 'wiped') {
      // Off the ladder: watch the others climb.
      this.bank_button = null;
      fill(s.content, [el('div', { class: 'phone-q wipeout-phone watching', attrs: { id: 'wipeout-watching' } }, [
        head,
        el('p', { class: 'wipeout-status', attrs: { id: 'wipeout-status' } }, [
          msg.status === 'banked'
            ? `🏦 You banked ${points(msg.pot)} points — they're safe in your score.`
            : '💥 You were wiped out — your score is as it was.',
        ]),
        question,
        this.clock.row(msg, 18, 'wipeout-time'),
        el('p', { class: 'wipeout-watch-line', text: `Watching: ${num(msg.still_in)} still climbing` }),
      ])]);
      return;
    }
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'wipeout-lock', 'aria-live': 'polite' } });
    this.buttons = answer_buttons(list(msg.options).map(text), { cls: 'wipeout-answer', pick: (i) => this.pick(i) });
    fill(s.content, [el('div', { class: 'phone-q wipeout-phone' }, [
      head,
      el('p', { class: 'wipeout-pot', attrs: { id: 'wipeout-pot' } }, ['Your pot: ', el('strong', { text: points(msg.pot) })]),
      question,
      this.clock.row(msg, 18, 'wipeout-time'),
      this.lock_line,
      el('div', { class: 'answers n4', attrs: { role: 'group', 'aria-label': 'The options' } }, this.buttons),
      this.bank_row(msg.pot),
    ])]);
    // Back mid-rung after answering: the answer stands (-1 when only the fact of it is known).
    const move = own_move(msg, ['choice']);
    if (move) this.show_locked(num(move.choice, -1));
  }

  /** @private @param {number} i */
  pick(i) {
    if (this.choice !== null) return;
    this.stage.send({ type: 'wipeout_pick', choice: i });
  }

  /** @private @param {number} choice */
  show_locked(choice) {
    this.choice = choice;
    lock_buttons(this.buttons, (_b, i) => i === choice);
    if (this.lock_line) this.lock_line.textContent = LOCKED_IN;
  }

  /** @private @param {Record<string, any>} msg */
  show_banked(msg) {
    this.bank_button = null;
    phone_result(this.stage, {
      id: 'wipeout-phone-banked',
      tone: 'right',
      verdict: `🏦 Banked ${points(msg.pot)}!`,
      lines: [
        el('p', { class: 'reveal-gain', text: gain_text(msg.pot) }),
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` }),
        el('p', { class: 'reveal-answer', text: 'Safe. Now watch the others sweat.' }),
      ],
    });
  }

  /** @private @param {Record<string, any>} msg */
  show_rung_result(msg) {
    this.clock.stop();
    const answer = el('p', { class: 'reveal-answer' }, ['The answer: ', el('strong', { text: text(msg.correct_text) })]);
    const score = el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` });
    /** @type {{tone: 'right'|'wrong'|'none', verdict: string, lines: (Node|null)[]}} */
    let look;
    if (msg.outcome === 'right' && msg.status !== 'banked') {
      look = { tone: 'right', verdict: '✅ Right! Climbing on', lines: [
        el('p', { class: 'reveal-gain', attrs: { id: 'wipeout-pot' } }, ['Your pot: ', el('strong', { text: points(msg.pot) })]),
        answer,
        el('p', { class: 'wipeout-next-line', text: 'Bank it now, or climb for more?' }),
        this.bank_row(msg.pot),
      ] };
    } else if (msg.outcome === 'frozen') {
      look = { tone: 'none', verdict: '❄️ Frozen', lines: [
        el('p', { class: 'reveal-gain', attrs: { id: 'wipeout-pot' } }, [`Your phone dropped out, so you weren't wiped. Your pot of ${points(msg.pot)} is safe.`]),
        answer,
        this.bank_row(msg.pot),
      ] };
    } else if (msg.outcome === 'wiped') {
      look = { tone: 'wrong', verdict: '💥 Wiped out!', lines: [
        el('p', { class: 'reveal-gain', text: num(msg.your_choice, -1) < 0 ? 'No answer in time — the pot is gone.' : 'Wrong answer — the pot is gone.' }),
        answer,
        el('p', { class: 'reveal-stats', text: `You keep your score: ${points(msg.score)}` }),
      ] };
    } else {
      this.bank_button = null;
      look = { tone: 'none', verdict: msg.status === 'banked' ? '🏦 Banked and watching' : msg.status === 'wiped' ? '👀 Watching' : 'Next rung coming up', lines: [
        answer,
        el('p', { class: 'wipeout-watch-line', text: `${num(msg.still_in)} still climbing` }),
        score,
      ] };
    }
    phone_result(this.stage, { id: 'wipeout-phone-rung', ...look });
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.bank_button = null;
    const gained = num(msg.gained);
    /** @type {Record<string, {tone: 'right'|'wrong'|'none', verdict: string, line: string}>} */
    const by_status = {
      survived: { tone: 'right', verdict: '🏆 You reached the top!', line: `Your pot is yours: ${gain_text(gained)}` },
      banked_away: { tone: 'none', verdict: '📵 Paid while you were away', line: `Your phone was away at the end, so your pot was banked for you: ${gain_text(gained)}` },
      banked: { tone: 'right', verdict: '🏦 You banked it', line: `You kept the ${points(msg.banked_pot)} points you banked.` },
      wiped: { tone: 'wrong', verdict: '💥 Wiped out', line: 'Nothing from this ladder — your score is as it was.' },
    };
    const look = by_status[text(msg.status)] ?? by_status.wiped;
    phone_result(this.stage, {
      id: 'wipeout-phone-result',
      tone: look.tone,
      verdict: look.verdict,
      lines: [
        el('p', { class: 'reveal-gain', attrs: { id: 'wipeout-kept' }, text: look.line }),
        el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` }),
      ],
    });
  }

  stop() {
    this.clock.stop();
  }
}
