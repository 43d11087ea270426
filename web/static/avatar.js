// @ts-check
/**
 * Avatar drawing shared by the host page and the phones.
 *
 * An avatar is either {photo: "data:image/..."} or drawn from four integer parts: `bg` (backdrop
 * colour), `body` (skin/body colour), `face` (expression) and `hat`. Any integer is accepted and
 * taken modulo the number of choices, so an avatar from a newer page never breaks an older one.
 */

const SVG = 'http://www.w3.org/2000/svg';

export const BG_COLORS = ['#ff5c6c', '#4da6ff', '#3de0a0', '#ffc94d', '#b57bff', '#ff8f3d', '#2ec4d6', '#f06fc0', '#8bd346', '#6b7bff'];
export const BODY_COLORS = ['#ffd8b5', '#f2b48a', '#d08b5b', '#a0623a', '#6b4226', '#ffe066', '#9be7ff', '#c6f68d', '#ffb3d9', '#d9d9ff'];
export const FACE_NAMES = ['Smile', 'Grin', 'Wink', 'Wow', 'Cool', 'Sleepy', 'Cheeky', 'Hmm'];
export const HAT_NAMES = ['No hat', 'Cap', 'Top hat', 'Crown', 'Beanie', 'Party hat', 'Bow', 'Headphones'];

/** How many choices each drawn part has. */
export const PART_COUNTS = { bg: BG_COLORS.length, body: BODY_COLORS.length, face: FACE_NAMES.length, hat: HAT_NAMES.length };

/**
 * @typedef {{photo?: string, haspic?: boolean, bg?: number, body?: number, face?: number, hat?: number}} Avatar
 */

/**
 * @param {unknown} value
 * @param {number} count
 * @returns {number} the part index in 0..count-1
 */
export function part_index(value, count) {
  const n = typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : 0;
  return ((n % count) + count) % count;
}

/**
 * @param {string} tag
 * @param {Record<string, string|number>} attrs
 * @returns {SVGElement}
 */
function svg(tag, attrs) {
  const node = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  return node;
}

/**
 * @param {SVGElement} g
 * @param {number} face
 */
function draw_face(g, face) {
  const ink = '#222';
  const eye = (/** @type {number} */ x) => g.append(svg('circle', { cx: x, cy: 52, r: 4, fill: ink }));
  const stroke = { fill: 'none', stroke: ink, 'stroke-width': 3.5, 'stroke-linecap': 'round' };
  switch (face) {
    case 0: eye(41); eye(59); g.append(svg('path', { d: 'M40 63 Q50 71 60 63', ...stroke })); break;
    case 1: eye(41); eye(59); g.append(svg('path', { d: 'M38 61 Q50 76 62 61 Z', fill: ink })); break;
    case 2: eye(41); g.append(svg('path', { d: 'M55 52 L63 52', ...stroke })); g.append(svg('path', { d: 'M40 63 Q50 71 60 63', ...stroke })); break;
    case 3: eye(41); eye(59); g.append(svg('circle', { cx: 50, cy: 66, r: 5, fill: ink })); break;
    case 4:
      g.append(svg('rect', { x: 33, y: 46, width: 15, height: 10, rx: 3, fill: ink }));
      g.append(svg('rect', { x: 52, y: 46, width: 15, height: 10, rx: 3, fill: ink }));
      g.append(svg('path', { d: 'M48 50 L52 50', ...stroke }));
      g.append(svg('path', { d: 'M42 65 Q52 70 60 63', ...stroke }));
      break;
    case 5: g.append(svg('path', { d: 'M36 53 Q41 57 46 53 M54 53 Q59 57 64 53', ...stroke })); g.append(svg('path', { d: 'M45 66 L55 66', ...stroke })); break;
    case 6: eye(41); eye(59); g.append(svg('path', { d: 'M40 62 Q50 70 60 62', ...stroke })); g.append(svg('path', { d: 'M47 66 Q50 75 55 66 Z', fill: '#ff6b8a' })); break;
    default: eye(41); eye(59); g.append(svg('path', { d: 'M42 66 Q50 62 58 67', ...stroke })); g.append(svg('path', { d: 'M36 44 L45 42', ...stroke })); break;
  }
}

/**
 * @param {SVGElement} g
 * @param {number} hat
 */
function draw_hat(g, hat) {
  switch (hat) {
    case 1: g.append(svg('path', { d: 'M28 36 Q50 12 72 36 Z', fill: '#e63946' })); g.append(svg('rect', { x: 60, y: 32, width: 22, height: 6, rx: 3, fill: '#b3202c' })); break;
    case 2: g.append(svg('rect', { x: 36, y: 6, width: 28, height: 28, fill: '#222' })); g.append(svg('rect', { x: 28, y: 32, width: 44, height: 6, rx: 2, fill: '#222' })); g.append(svg('rect', { x: 36, y: 26, width: 28, height: 4, fill: '#c0392b' })); break;
    case 3: g.append(svg('path', { d: 'M32 36 L32 16 L41 26 L50 12 L59 26 L68 16 L68 36 Z', fill: '#ffd43b', stroke: '#c99a00', 'stroke-width': 2 })); break;
    case 4: g.append(svg('path', { d: 'M29 38 Q50 6 71 38 Z', fill: '#3a86ff' })); g.append(svg('circle', { cx: 50, cy: 12, r: 6, fill: '#fff' })); break;
    case 5: g.append(svg('path', { d: 'M38 34 L50 4 L62 34 Z', fill: '#f15bb5' })); g.append(svg('circle', { cx: 50, cy: 5, r: 4, fill: '#fee440' })); break;
    case 6: g.append(svg('path', { d: 'M50 28 L36 18 L36 38 Z M50 28 L64 18 L64 38 Z', fill: '#ff4d8d' })); g.append(svg('circle', { cx: 50, cy: 28, r: 4, fill: '#c9184a' })); break;
    case 7: g.append(svg('path', { d: 'M28 54 Q28 22 50 22 Q72 22 72 54', fill: 'none', stroke: '#333', 'stroke-width': 5 })); g.append(svg('rect', { x: 22, y: 48, width: 10, height: 16, rx: 4, fill: '#333' })); g.append(svg('rect', { x: 68, y: 48, width: 10, height: 16, rx: 4, fill: '#333' })); break;
    default: break;
  }
}

/**
 * Draws a drawn avatar as an SVG element.
 * @param {Avatar} avatar
 * @returns {SVGElement}
 */
export function draw_parts(avatar) {
  const root = svg('svg', { viewBox: '0 0 100 100', 'aria-hidden': 'true' });
  root.append(svg('rect', { x: 0, y: 0, width: 100, height: 100, rx: 22, fill: BG_COLORS[part_index(avatar.bg, BG_COLORS.length)] }));
  const body = BODY_COLORS[part_index(avatar.body, BODY_COLORS.length)];
  root.append(svg('path', { d: 'M20 100 Q20 76 50 76 Q80 76 80 100 Z', fill: body, stroke: 'rgba(0,0,0,.25)', 'stroke-width': 2 }));
  root.append(svg('circle', { cx: 50, cy: 55, r: 23, fill: body, stroke: 'rgba(0,0,0,.25)', 'stroke-width': 2 }));
  const face = svg('g', {});
  draw_face(face, part_index(avatar.face, FACE_NAMES.length));
  root.append(face);
  const hat = svg('g', {});
  draw_hat(hat, part_index(avatar.hat, HAT_NAMES.length));
  root.append(hat);
  return root;
}

/**
 * Whether the avatar map holds drawn parts.
 * @param {Avatar} avatar
 */
function has_parts(avatar) {
  return ['bg', 'body', 'face', 'hat'].some((k) => typeof /** @type {any} */ (avatar)[k] === 'number');
}

/**
 * The avatar of one player as an element: the photo when one is known (in the avatar itself or
 * in `photo`, a picture delivered separately), else the drawn parts, else the name's initial.
 * @param {unknown} avatar the avatar map from the server (may carry `haspic` instead of a photo)
 * @param {{name?: string, photo?: string, size?: number}} [opts]
 * @returns {HTMLElement}
 */
export function render_avatar(avatar, opts = {}) {
  const a = /** @type {Avatar} */ (avatar && typeof avatar === 'object' ? avatar : {});
  const box = document.createElement('span');
  box.className = 'avatar';
  if (opts.size) box.style.setProperty('--avatar-size', `${opts.size}px`);
  const photo = typeof a.photo === 'string' ? a.photo : opts.photo;
  if (typeof photo === 'string' && photo.startsWith('data:image')) {
    const img = document.createElement('img');
    img.alt = '';
    img.src = photo;
    box.append(img);
    box.dataset.kind = 'photo';
  } else if (has_parts(a)) {
    box.append(draw_parts(a));
    box.dataset.kind = 'drawn';
  } else {
    const initial = document.createElement('span');
    initial.className = 'avatar-initial';
    initial.textContent = first_character(opts.name ?? '').toUpperCase() || '?';
    box.append(initial);
    box.dataset.kind = a.haspic ? 'pending' : 'initial';
  }
  return box;
}

/**
 * The first character as people see it (a whole emoji, flag or accented letter), never half of
 * a surrogate pair.
 * @param {string} text
 */
export function first_character(text) {
  const t = String(text).trim();
  if (!t) return '';
  if (typeof Intl !== 'undefined' && 'Segmenter' in Intl) {
    for (const { segment } of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(t)) return segment;
  }
  return Array.from(t)[0] ?? '';
}

/**
 * A random drawn avatar, for a friendly first suggestion on the join screen.
 * @returns {{bg: number, body: number, face: number, hat: number}}
 */
export function random_parts() {
  const pick = (/** @type {number} */ n) => Math.floor(Math.random() * n);
  return { bg: pick(PART_COUNTS.bg), body: pick(PART_COUNTS.body), face: pick(PART_COUNTS.face), hat: pick(PART_COUNTS.hat) };
}
