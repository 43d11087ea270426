// @ts-check
/**
 * The big screen while a Wager is betting (the stakes on offer, how many have bet, the clock),
 * and, on the wager's reveal, every stake won and lost.
 */
import { el, fill } from '../dom.js';
import { Countdown, num, points, text, list } from '../game-look.js';

/** @typedef {import('./binary-host.js').HostStage} HostStage */

export class WagerHost {
  /** @param {HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {HTMLElement|null} */ this.clock_number = null;
    /** @type {HTMLElement|null} */ this.staked = null;
    this.clock = new Countdown((left) => {
      if (this.clock_number) this.clock_number.textContent = String(Math.ceil(left));
    });
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'wager_bet': this.show_bet(msg); return true;
      case 'wager_progress': this.show_progress(num(msg.staked), num(msg.players)); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_bet(msg) {
    const s = this.stage;
    s.enter();
    s.overlays.clear();
    s.set_screen('bonus');
    s.step.textContent = 'Wager';
    this.clock_number = el('span', { class: 'clock-number', attrs: { id: 'wager-clock' } });
    this.staked = el('p', { class: 'answered-count', attrs: { id: 'wager-staked', 'aria-live': 'polite' } });
    fill(s.body, [el('div', { class: 'q-screen wager-screen' }, [
      el('div', { class: 'q-head' }, [el('span', { class: 'q-category', text: '💰 Wager Round' })]),
      el('div', { class: 'q-main' }, [
        el('h2', { class: 'q-text', text: 'Place your bets!' }),
        el('p', { class: 'wager-how', text: 'Bet on your phone, then answer one question. Right wins your stake, wrong loses it.' }),
      ]),
      el('ol', { class: 'wager-chips', attrs: { 'aria-label': 'The stakes' } },
        list(msg.options).map((v) => el('li', { class: 'wager-chip', text: points(v) }))),
      el('div', { class: 'q-foot' }, [
        el('div', { class: 'clock', attrs: { role: 'timer', 'aria-label': 'Seconds left' } }, [this.clock_number]),
        el('div', { class: 'answered' }, [this.staked]),
      ]),
    ])]);
    this.show_progress(num(msg.staked), num(msg.players));
    const time = num(msg.time, 20);
    this.clock.start(time, time);
  }

  /** @private @param {number} staked @param {number} players */
  show_progress(staked, players) {
    if (this.staked) this.staked.textContent = `${staked} of ${players} have bet`;
  }

  /**
   * The wager's reveal has been drawn: add who won and who lost their stake.
   * @param {Record<string, any>} msg the "reveal"
   */
  show_stakes(msg) {
    this.clock.stop();
    const rows = list(msg.stakes);
    const left = this.stage.body.querySelector('.reveal-left');
    if (!left || !rows.length) return;
    left.append(el('section', { class: 'wager-results', attrs: { id: 'wager-results', 'aria-label': 'Stakes won and lost' } }, [
      el('h3', { text: 'Stakes' }),
      el('ul', { class: 'wager-rows' }, rows.map((r) => {
        const gained = num(r.gained);
        return el('li', { class: `wager-row ${gained >= 0 ? 'won' : 'lost'}` }, [
          el('span', { class: 'wager-name', text: text(r.name) }),
          el('span', { class: 'wager-gain', text: gained >= 0 ? `+${points(gained)}` : `−${points(-gained)}` }),
        ]);
      })),
    ]));
  }

  stop() {
    this.clock.stop();
  }
}
