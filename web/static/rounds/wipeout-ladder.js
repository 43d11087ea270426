// @ts-check
/**
 * What both Wipeout screens draw alike: the ladder of rung values with the rung being climbed
 * marked, and the line of who is still climbing with their pots.
 */
import { el } from '../dom.js';
import { num, points, text, list } from '../game-look.js';

/** The value of each rung, from the first; every rung past the tenth is worth the tenth's. */
export const RUNG_POINTS = [100, 150, 250, 400, 600, 900, 1300, 1800, 2400, 3000];

/** @param {number} index the rung's index from 0 */
export function rung_value(index) {
  return RUNG_POINTS[Math.max(0, Math.min(index, RUNG_POINTS.length - 1))];
}

/**
 * The ladder, top rung first: the rungs below `at` are climbed, `at` is the one on now.
 * @param {number} total rungs in the ladder
 * @param {number} at the rung on now, from 1 (past the top when the ladder is done)
 * @param {string} id
 */
export function ladder(total, at, id) {
  const rows = [];
  for (let r = Math.max(1, total); r >= 1; r--) {
    const state = r < at ? 'done' : r === at ? 'now' : 'ahead';
    rows.push(el('li', { class: `wipeout-rung ${state}`, dataset: { rung: r } }, [
      el('span', { class: 'wipeout-rung-no', text: String(r) }),
      el('span', { class: 'wipeout-rung-worth', text: points(rung_value(r - 1)) }),
    ]));
  }
  return el('ol', { class: 'wipeout-ladder', attrs: { id, 'aria-label': `The ladder: rung ${Math.min(at, total)} of ${total}` } }, rows);
}

/**
 * Who is still climbing, biggest pot first, at most `max` of them named.
 * @param {unknown} contenders [{name, pot}]
 * @param {number} max
 * @param {string} id
 */
export function climbers(contenders, max, id) {
  const all = list(contenders).slice().sort((a, b) => num(b.pot) - num(a.pot));
  const shown = all.slice(0, max);
  const items = shown.map((c) => el('li', { class: 'wipeout-climber' }, [
    el('span', { class: 'wipeout-climber-name', text: text(c.name) }),
    el('span', { class: 'wipeout-climber-pot', text: points(c.pot) }),
  ]));
  if (all.length > shown.length) items.push(el('li', { class: 'wipeout-climber more', text: `+${all.length - shown.length} more` }));
  return el('ul', { class: 'wipeout-climbers', attrs: { id, 'aria-label': 'Still climbing' } }, items);
}
