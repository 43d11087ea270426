// @ts-check
/**
 * The big screen in the Horse Race: the six runners with their odds while the phones bet, the
 * race itself (the positions the server computed, one step per tick), then the finishing order
 * with what each of the first three paid and the leaderboard.
 */
import { el, fill } from '../dom.js';
import { num, text, list, reduced_motion } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, phase_foot, phase_left } from './kit.js';
import { RaceTrack, safe_colour } from './race-track.js';

/** What a place pays, as a share of stake × odds. */
const SHARES = [1, 0.45, 0.2];
const PLACES = ['1st', '2nd', '3rd'];

export class RaceHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>[]} */ this.horses = [];
    /** @type {HTMLElement|null} */ this.count = null;
    this.clock = new HostClock();
    this.track = new RaceTrack();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'race_bet': this.show_betting(msg); return true;
      case 'race_betprogress': this.show_count(num(msg.bet), num(msg.players)); return true;
      case 'race_run': this.show_run(msg); return true;
      case 'race_tick': this.track.step_to(list(msg.positions), msg.winner); return true;
      case 'race_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_betting(msg) {
    const s = this.stage;
    host_screen(s, 'Horse Race');
    this.horses = list(msg.horses);
    this.count = count_line('race-count');
    fill(s.body, [el('div', { class: 'race-screen' }, [
      el('h2', { class: 'race-title', text: 'Place your bets!' }),
      el('ol', { class: 'race-card', attrs: { 'aria-label': 'Runners and odds' } }, this.horses.map((h, i) => el('li', { class: 'race-entry', dataset: { index: i } }, [
        el('span', { class: 'race-silk', attrs: { 'aria-hidden': 'true', style: `--silk: ${safe_colour(h.color)}` }, text: String(i + 1) }),
        el('span', { class: 'race-name', text: text(h.name) }),
        el('span', { class: 'race-odds', text: `${num(h.odds, 3)} to 1` }),
      ]))),
      phase_foot(this.clock.start(msg, 25, { id: 'race-clock', label: 'Seconds left to bet' }), this.count),
    ])]);
    this.show_count(num(msg.bet), num(msg.players));
  }

  /** @private @param {number} bet @param {number} players */
  show_count(bet, players) {
    if (this.count) this.count.textContent = `${bet} of ${players} bets in`;
  }

  /** @private @param {Record<string, any>} msg */
  show_run(msg) {
    const s = this.stage;
    host_screen(s, 'Horse Race');
    this.clock.stop();
    this.count = null;
    fill(s.body, [el('div', { class: 'race-screen running' }, [
      el('h2', { class: 'race-title', text: 'And they’re off!' }),
      this.track.build(list(msg.horses), null),
    ])]);
    this.track.start(list(msg.ticks), num(msg.tick_ms, 1100), reduced_motion());
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.track.stop();
    const horses = list(msg.horses);
    const order = list(msg.order).map((n) => num(n, -1));
    host_result(this.stage, {
      cls: 'race-result',
      label: 'Horse Race',
      board: list(msg.leaderboard),
      last: Boolean(msg.last),
      left: [
        el('h2', { class: 'race-title', attrs: { id: 'race-winner' } }, ['🏆 ', el('strong', { text: text(msg.winner_name) }), ` wins at ${num(msg.winner_odds, 3)} to 1!`]),
        el('ol', { class: 'race-order', attrs: { 'aria-label': 'Finishing order' } }, order.map((h, place) => {
          const horse = horses[h] ?? {};
          const pays = place < 3 ? `pays ${+(num(horse.odds, 3) * SHARES[place]).toFixed(2)}× the stake` : 'stakes lost';
          return el('li', { class: `race-entry${place < 3 ? ' placed' : ''}`, dataset: { index: h } }, [
            el('span', { class: 'race-place', text: PLACES[place] ?? `${place + 1}th` }),
            el('span', { class: 'race-silk', attrs: { 'aria-hidden': 'true', style: `--silk: ${safe_colour(horse.color)}` }, text: String(h + 1) }),
            el('span', { class: 'race-name', text: text(horse.name) }),
            el('span', { class: 'race-odds', text: `${num(horse.odds, 3)} to 1 · ${pays}` }),
          ]);
        })),
      ],
    });
  }

  stop() {
    this.clock.stop();
    this.track.stop();
  }
}
