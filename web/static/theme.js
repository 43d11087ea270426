// @ts-check
/** Applies the room's colour theme to the page. */

const THEME_NAME = /^[a-z0-9_-]+$/;

/**
 * Sets data-theme on the root element; an unreadable name falls back to "midnight".
 * @param {unknown} name
 */
export function apply_theme(name) {
  const theme = typeof name === 'string' && THEME_NAME.test(name) ? name : 'midnight';
  if (document.documentElement.dataset.theme !== theme) document.documentElement.dataset.theme = theme;
}

/**
 * Reads the theme names from themes.css with the same pattern the server uses.
 * @param {string} css
 * @returns {string[]} "midnight" first, then every other name in order of first appearance
 */
export function theme_names(css) {
  const names = ['midnight'];
  for (const m of css.matchAll(/\[data-theme="([a-z0-9_-]+)"\]/g)) if (!names.includes(m[1])) names.push(m[1]);
  return names;
}

/**
 * Fetches the installed theme names; ["midnight"] when the sheet cannot be read.
 * @returns {Promise<string[]>}
 */
export async function load_theme_names() {
  try {
    const res = await fetch('/static/themes.css');
    if (!res.ok) return ['midnight'];
    return theme_names(await res.text());
  } catch {
    return ['midnight'];
  }
}
