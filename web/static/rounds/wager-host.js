// @ts-check
/**
 * The big screen while a Wager is betting (the stakes on offer, how many have bet, the clock),
 * and, on the wager's reveal, every stake won and lost.
 */
import { el, fill } from '../dom.js';
import { num, points, text, list } from '../game-look.js';
import { HostClock, count_line, host_screen, phase_foot } from './kit.js';

export class WagerHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {HTMLElement|null} */ this.staked = null;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'wager_bet': this.show_bet(msg); return true;
      case 'wager_progress': this.show_progress(num(msg.staked), num(msg.players)); return true;
      // The trivia reveal has been drawn: a wager's adds the stakes.
      case 'reveal': if (msg.wager) this.show_stakes(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_bet(msg) {
    const s = this.stage;
    host_screen(s, 'Wager');
    this.staked = count_line('wager-staked');
    fill(s.body, [el('div', { class: 'q-screen wager-screen' }, [
      el('div', { class: 'q-head' }, [el('span', { class: 'q-category', text: '💰 Wager Round' })]),
      el('div', { class: 'q-main' }, [
        el('h2', { class: 'q-text', text: 'Place your bets!' }),
        el('p', { class: 'wager-how', text: 'Bet on your phone, then answer one question. Right wins your stake, wrong loses it.' }),
      ]),
      el('ol', { class: 'wager-chips', attrs: { 'aria-label': 'The stakes' } },
        list(msg.options).map((v) => el('li', { class: 'wager-chip', text: points(v) }))),
      phase_foot(this.clock.start(msg, 20, { id: 'wager-clock' }), this.staked),
    ])]);
    this.show_progress(num(msg.staked), num(msg.players));
  }

  /** @private @param {number} staked @param {number} players */
  show_progress(staked, players) {
    if (this.staked) this.staked.textContent = `${staked} of ${players} have bet`;
  }

  /** @private @param {Record<string, any>} msg the "reveal" */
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
