// @ts-check
/**
 * The race track both kinds of page draw: one lane per runner, each horse stepping to the next
 * position the server computed every tick. The page decides nothing: it only plays back the
 * positions it was sent, and marks the winner it was told once the last step is shown.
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
   * @param {number[][]} ticks per runner, the positions 0..1 step by step
   * @param {number} tick_ms
   * @param {number} winner
   * @param {boolean} instant no movement between steps (less motion asked for)
   * @param {number|null} [left] seconds of the race still to run, for a screen that comes back
   *   mid-race: it starts from the position reached by then; null for the whole race
   */
  run(ticks, tick_ms, winner, instant, left = null) {
    const steps = Math.max(0, ...ticks.map((t) => (Array.isArray(t) ? t.length : 0)));
    const ms = Math.max(100, Math.min(5000, tick_ms));
    let step = left === null ? 0 : Math.max(0, Math.min(steps - 1, steps - Math.ceil((left * 1000) / ms)));
    // Joining a race under way, the horses are put where they are at once, not run up to it.
    let jump = step > 0;
    for (const r of this.runners) r.style.transitionDuration = instant || jump ? '0s' : `${ms}ms`;
    const show = () => {
      this.runners.forEach((r, i) => {
        const line = Array.isArray(ticks[i]) ? ticks[i] : [];
        const v = Math.max(0, Math.min(1, num(line[Math.min(step, line.length - 1)])));
        r.style.setProperty('--pos', String(v));
      });
      if (!instant && jump) {
        // The jump is laid out first; the steps after it move as usual.
        jump = false;
        for (const r of this.runners) { void r.offsetWidth; r.style.transitionDuration = `${ms}ms`; }
      }
      step += 1;
      if (step < steps) this.timer = setTimeout(show, ms);
      else this.timer = setTimeout(() => this.lanes[winner]?.classList.add('winner'), ms);
    };
    show();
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
