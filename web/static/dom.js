// @ts-check
/** Small DOM helpers shared by every page. User text only ever goes in through textContent. */

/**
 * Builds an element. `props` keys: `class`, `text`, `attrs` (attribute map), `on` (event map),
 * `dataset`; any other key is set as a property (value, checked, type...).
 * @param {string} tag
 * @param {Record<string, any>} [props]
 * @param {(Node|string|null|undefined|false)[]} [children]
 * @returns {HTMLElement}
 */
export function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'class') node.className = String(value);
    else if (key === 'text') node.textContent = String(value);
    else if (key === 'attrs') for (const [a, v] of Object.entries(value)) { if (v !== undefined && v !== null && v !== false) node.setAttribute(a, v === true ? '' : String(v)); }
    else if (key === 'on') for (const [ev, fn] of Object.entries(value)) node.addEventListener(ev, fn);
    else if (key === 'dataset') for (const [d, v] of Object.entries(value)) node.dataset[d] = String(v);
    else /** @type {any} */ (node)[key] = value;
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    node.append(typeof child === 'string' ? document.createTextNode(child) : child);
  }
  return node;
}

/**
 * The element with this id; throws when the page lacks it, so a broken page fails loudly.
 * @param {string} id
 * @returns {HTMLElement}
 */
export function byId(id) {
  const node = document.getElementById(id);
  if (!node) throw new Error(`missing element #${id}`);
  return node;
}

/**
 * Replaces every child of `node` with `children`.
 * @param {Element} node
 * @param {(Node|null|undefined|false)[]} children
 */
export function fill(node, children) {
  node.replaceChildren(...children.filter((c) => c !== null && c !== undefined && c !== false).map((c) => /** @type {Node} */ (c)));
}

/**
 * Puts a room code on screen so that a screen reader spells it out instead of reading it as a
 * word: `shown` (hidden from screen readers) gets the code as drawn, `spoken` (visually hidden)
 * the same characters with a space between each, after `prefix`.
 * @param {HTMLElement} shown
 * @param {HTMLElement} spoken
 * @param {string} code
 * @param {string} [prefix]
 */
export function show_code(shown, spoken, code, prefix = '') {
  shown.textContent = code;
  shown.setAttribute('aria-hidden', 'true');
  spoken.textContent = code ? `${prefix}${[...code].join(' ')}` : '';
}

/**
 * Shows or hides an element through the `hidden` attribute.
 * @param {HTMLElement} node
 * @param {boolean} shown
 */
export function show(node, shown) {
  node.hidden = !shown;
}
