// @ts-check
/**
 * What both screens of Guess the Number need: numbers shown the way people write them, and the
 * phone's reading of what was typed (digits, a decimal point or comma, a thousands comma), with
 * a plain sentence for anything that is not a number the round can take.
 */

/** The largest guess the server takes, either way. */
export const GUESS_MAX = 1e15;

/**
 * A number for the screen: whole values with thousands separators, others to 2 decimals at most.
 * Text that is not a number (an answer as a pack wrote it) is shown as it is.
 * @param {unknown} v
 */
export function show_num(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v.replace(/_/g, '')) : NaN;
  if (!Number.isFinite(n)) return typeof v === 'string' ? v : '?';
  return n.toLocaleString('en-GB', { maximumFractionDigits: 2 });
}

/**
 * Reads a typed guess.
 * @param {string} raw what is in the box
 * @returns {{value: number, problem?: undefined}|{problem: string, value?: undefined}}
 */
export function read_guess(raw) {
  const typed = raw.trim();
  // Spaces and apostrophes may group digits; a typographic minus is a minus.
  let s = typed.replace(/[\s\u00a0_']/g, '').replace(/^[\u2212\u2013]/, '-');
  if (!s) return { problem: 'Type a number first.' };
  if (/^[+-]?[1-9]\d{0,2}(,\d{3})+(\.\d+)?$/.test(s)) s = s.replace(/,/g, '');  // 21,196
  else if (/^[+-]?\d*,\d+$/.test(s)) s = s.replace(',', '.');                    // 2,5
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(s)) {
    const shown = typed.length > 20 ? `${typed.slice(0, 20)}…` : typed;
    return { problem: `“${shown}” isn't a number. Use digits, like 88 or 2.5.` };
  }
  const n = Number(s);
  if (!Number.isFinite(n) || Math.abs(n) > GUESS_MAX) {
    return { problem: 'That number is too big to play — try something smaller.' };
  }
  return { value: n === 0 ? 0 : n };
}
