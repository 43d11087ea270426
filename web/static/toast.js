// @ts-check
/** Short notices at the bottom of the screen. */

/**
 * Shows `text` for `ms` milliseconds.
 * @param {string} text
 * @param {number} [ms]
 */
export function toast(text, ms = 4500) {
  let box = document.querySelector('.toasts');
  if (!box) {
    box = document.createElement('div');
    box.className = 'toasts';
    box.setAttribute('role', 'status');
    box.setAttribute('aria-live', 'polite');
    document.body.append(box);
  }
  const item = document.createElement('div');
  item.className = 'toast';
  item.textContent = text;
  box.append(item);
  setTimeout(() => item.remove(), ms);
}
