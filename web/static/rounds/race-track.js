// @ts-check
/**
 * The race track both kinds of page draw: one lane per runner, each horse stepping to the next
 * position the server sends every tick. The page decides nothing: it only shows the positions it
 * was sent, and learns the winner with the last step.
 */
import { el } from '../dom.js';
import { num, text } from '../game-look.js';

export class RaceTrack {
  constructor() {
    /** @type {HTMLElement[]} */ this.runners = [];
    /** @type {HTMLElement[]} */ this.lanes = [];
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.timer = undefined;
  }

  /**
   * @param {Record<string, any>[]} horses
   * @param {number|null} mine the runner this phone backed
   */
  build(horses, mine) {
    this.stop();
    this.lanes = [];
    this.runners = horses.map((h, i) => el('span', {
      class: 'race-runner', attrs: { style: `--silk: ${safe_colour(h.color)}; --pos: 0` },
    }, [el('span', { class: 'race-horse', text: '🐎', attrs: { 'aria-hidden': 'true' } }), el('span', { class: 'race-number', text: String(i + 1), attrs: { 'aria-hidden': 'true' } })]));
    return el('ol', { class: 'race-track', attrs: { 'aria-label': 'The race' } }, horses.map((h, i) => {
      const lane = el('li', { class: `race-lane${i === mine ? ' mine' : ''}`, dataset: { index: i } }, [
        el('span', { class: 'race-lane-name', text: `${i + 1} ${text(h.name)}${i === mine ? ' (yours)' : ''}` }),
        el('span', { class: 'race-rail' }, [this.runners[i]]),
      ]);
      this.lanes.push(lane);
      return lane;
    }));
  }

  /**
   * Puts the horses where the race is now. The server sends the race as it runs: this message's
   * positions so far (a screen that comes back mid-race gets every one up to now), then one
   * `race_tick` a step; no page ever holds a position, or the winner, ahead of the race.
   * @param {number[][]} ticks per runner, the positions 0..1 reached so far
   * @param {number} tick_ms
   * @param {boolean} instant no movement between steps (less motion asked for)
   */
  start(ticks, tick_ms, instant) {
    this.stop();
    this.ms = Math.max(100, Math.min(5000, tick_ms));
    this.instant = instant;
    // The horses are put where they are at once, not run up to it.
    for (const r of this.runners) r.style.transitionDuration = '0s';
    this.step_to(ticks.map((line) => (Array.isArray(line) && line.length ? line[line.length - 1] : 0)));
    for (const r of this.runners) { void r.offsetWidth; r.style.transitionDuration = instant ? '0s' : `${this.ms}ms`; }
  }

  /**
   * One step of the race: every runner to the position the server sent. The last step names the
   * winner, marked once the horses have got there.
   * @param {unknown[]} positions
   * @param {unknown} [winner]
   */
  step_to(positions, winner) {
    this.runners.forEach((r, i) => {
      r.style.setProperty('--pos', String(Math.max(0, Math.min(1, num(positions[i])))));
    });
    if (typeof winner === 'number') {
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.lanes[winner]?.classList.add('winner'), this.instant ? 0 : this.ms);
    }
  }

  stop() {
    clearTimeout(this.timer);
    this.timer = undefined;
  }
}

/** Only a plain hex colour from the server reaches a style attribute. @param {unknown} c */
export function safe_colour(c) {
  return typeof c === 'string' && /^#[0-9a-fA-F]{3,8}$/.test(c) ? c : '#888888';
}
