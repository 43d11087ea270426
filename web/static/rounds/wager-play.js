// @ts-check
/**
 * The phone while a Wager is betting: the player's points, three big stake buttons (a later tap
 * changes the stake while betting is open), the time left and what is staked so far. The question
 * itself and its reveal are the ordinary question screens.
 */
import { el, fill } from '../dom.js';
import { num, points, list } from '../game-look.js';
import { PhoneClock, own_move, phone_screen } from './kit.js';

export class WagerPlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    /** @type {HTMLElement|null} */ this.status = null;
    this.clock = new PhoneClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'wager_bet': this.show_bet(msg); return true;
      case 'wager_staked': this.show_staked(num(msg.stake)); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_bet(msg) {
    const s = this.stage;
    phone_screen(s);
    const stakes = list(msg.options).map((v) => num(v)).filter((v) => v > 0);
    this.status = el('p', { class: 'below-line', attrs: { id: 'wager-status', role: 'status' }, text: 'Right wins your stake, wrong loses it. Nobody sees your bet.' });
    this.buttons = stakes.map((amount) => /** @type {HTMLButtonElement} */ (el('button', {
      type: 'button', class: 'stake-button', dataset: { amount },
      attrs: { 'aria-pressed': 'false' },
      on: { click: () => this.stage.send({ type: 'wager_stake', amount }) },
    }, [el('span', { class: 'stake-amount', text: points(amount) }), el('span', { class: 'stake-unit', text: 'points' })])));
    fill(s.content, [el('div', { class: 'phone-q wager-phone', attrs: { id: 'wager-phone' } }, [
      el('div', { class: 'phone-q-head' }, [el('span', { class: 'q-category', text: '💰 Wager' })]),
      el('h1', { class: 'phone-q-text', text: 'How much will you bet?' }),
      el('p', { class: 'wager-score', attrs: { id: 'wager-score' }, text: `You have ${points(msg.score)} points` }),
      this.clock.row(msg, 20, 'wager-time'),
      el('div', { class: 'stake-buttons', attrs: { role: 'group', 'aria-label': 'Your stake' } }, this.buttons),
      this.status,
    ])]);
    // Back while betting is open, with a stake already in: it stands, and can still be changed.
    const move = own_move(msg, ['stake']);
    if (move && num(move.stake) > 0) this.show_staked(num(move.stake));
  }

  /** @private @param {number} stake */
  show_staked(stake) {
    for (const b of this.buttons) {
      const mine = num(b.dataset.amount) === stake;
      b.classList.toggle('chosen', mine);
      b.setAttribute('aria-pressed', mine ? 'true' : 'false');
    }
    if (this.status) this.status.textContent = `🔒 ${points(stake)} points on it. Tap another to change — waiting for the others…`;
  }

  stop() {
    this.clock.stop();
  }
}
