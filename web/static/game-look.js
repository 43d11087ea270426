// @ts-check
/**
 * What the game screens of the big screen and the phones share: the look of an answer option
 * (shape + letter + colour, so nobody depends on colour alone), a countdown driven by the
 * seconds the server sent, the full-screen overlays (countdown, round flash, rules card), and
 * small number and text helpers.
 */
import { el, fill } from './dom.js';

/**
 * One look per option position. Every colour keeps its text at 4.5:1 or better.
 * @type {{letter: string, shape: string, shape_name: string, bg: string, fg: string}[]}
 */
export const OPTION_LOOKS = [
  { letter: 'A', shape: '▲', shape_name: 'triangle', bg: '#b3261e', fg: '#ffffff' },
  { letter: 'B', shape: '◆', shape_name: 'diamond', bg: '#1a56b8', fg: '#ffffff' },
  { letter: 'C', shape: '●', shape_name: 'circle', bg: '#f2b705', fg: '#1a1200' },
  { letter: 'D', shape: '■', shape_name: 'square', bg: '#17753a', fg: '#ffffff' },
  { letter: 'E', shape: '★', shape_name: 'star', bg: '#6b3fb8', fg: '#ffffff' },
  { letter: 'F', shape: '⬟', shape_name: 'pentagon', bg: '#0f6e75', fg: '#ffffff' },
];

/** @param {number} i */
export function option_look(i) {
  return OPTION_LOOKS[((i % OPTION_LOOKS.length) + OPTION_LOOKS.length) % OPTION_LOOKS.length];
}

/**
 * The shape-and-letter badge of option `i`.
 * @param {number} i
 */
export function option_badge(i) {
  const look = option_look(i);
  return el('span', { class: 'opt-badge', attrs: { 'aria-hidden': 'true' } }, [
    el('span', { class: 'opt-shape', text: look.shape }),
    el('span', { class: 'opt-letter', text: look.letter }),
  ]);
}

/**
 * Sets the option colours on an element.
 * @param {HTMLElement} node
 * @param {number} i
 */
export function paint_option(node, i) {
  const look = option_look(i);
  node.style.setProperty('--opt-bg', look.bg);
  node.style.setProperty('--opt-fg', look.fg);
  node.dataset.shape = look.shape_name;
}

/** Whether the person asked their system for less motion. */
export function reduced_motion() {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** @param {unknown} v */
export function num(v, fallback = 0) {
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

/** @param {unknown} v a whole number shown with thousands separators */
export function points(v) {
  return Math.round(num(v)).toLocaleString('en-GB');
}

/** @param {number} n */
export function ordinal(n) {
  const m = Math.abs(Math.trunc(n)) % 100;
  if (m >= 10 && m <= 20) return `${n}th`;
  const last = m % 10;
  return `${n}${last === 1 ? 'st' : last === 2 ? 'nd' : last === 3 ? 'rd' : 'th'}`;
}

/** @param {unknown} v */
export function text(v) {
  return typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v);
}

/** @param {unknown} v @returns {any[]} */
export function list(v) {
  return Array.isArray(v) ? v : [];
}

/** Only pictures carried in the message itself are shown. @param {unknown} v */
export function picture(v) {
  return typeof v === 'string' && v.startsWith('data:image') ? v : '';
}

/**
 * A question clock that counts down from the seconds the server gave. The server decides when
 * the question closes; this only shows how long is left, and stops at zero.
 */
export class Countdown {
  /**
   * @param {(left: number, fraction: number) => void} draw called with seconds left and 0..1
   */
  constructor(draw) {
    this.draw = draw;
    this.total = 0;
    this.deadline = 0;
    /** Seconds left while frozen (paused), else null. @type {number|null} */
    this.frozen = null;
    /** @type {ReturnType<typeof setInterval>|undefined} */
    this.timer = undefined;
  }

  /**
   * @param {number} secs seconds left now
   * @param {number} [total] the question's whole time (for the ring), default `secs`
   */
  start(secs, total = secs) {
    this.stop();
    this.total = Math.max(1, total);
    this.deadline = Date.now() + Math.max(0, secs) * 1000;
    this.frozen = null;
    this.tick();
    this.timer = setInterval(() => this.tick(), 250);
  }

  /** Holds the clock where it is (a pause). */
  freeze() {
    if (this.timer === undefined) return;
    this.frozen = this.left();
    this.stop();
    this.draw(this.frozen, this.frozen / this.total);
  }

  stop() {
    clearInterval(this.timer);
    this.timer = undefined;
  }

  left() {
    if (this.frozen !== null) return this.frozen;
    return Math.max(0, (this.deadline - Date.now()) / 1000);
  }

  /** @private */
  tick() {
    const left = this.left();
    this.draw(left, left / this.total);
    if (left <= 0) this.stop();
  }
}

/**
 * The full-screen overlays both kinds of page show: the 3-2-1 countdown, the round flash and
 * the rules card. One instance per page, appended to `parent`.
 */
export class Overlays {
  /**
   * @param {HTMLElement} parent
   * @param {() => void} [on_rules] called when the rules card goes up or comes down
   */
  constructor(parent, on_rules = () => {}) {
    this.on_rules = on_rules;
    this.count = el('div', { class: 'overlay countdown-overlay', attrs: { role: 'status', 'aria-live': 'assertive' } });
    this.flash = el('div', { class: 'overlay flash-overlay', attrs: { role: 'status', 'aria-live': 'polite' } });
    this.rules = el('section', { class: 'overlay rules-overlay', attrs: { 'aria-label': 'How this round works' } });
    for (const o of [this.count, this.flash, this.rules]) { o.hidden = true; parent.append(o); }
    /** @type {ReturnType<typeof setTimeout>[]} */
    this.count_timers = [];
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.flash_timer = undefined;
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.rules_timer = undefined;
  }

  /** @param {number} seconds */
  countdown(seconds) {
    this.clear_count();
    const n = Math.max(1, Math.min(10, Math.round(seconds) || 3));
    this.count.hidden = false;
    for (let i = 0; i < n; i += 1) {
      this.count_timers.push(setTimeout(() => {
        fill(this.count, [el('span', { class: 'count-number', text: String(n - i) })]);
      }, i * 1000));
    }
    this.count_timers.push(setTimeout(() => this.clear_count(), n * 1000));
  }

  clear_count() {
    for (const t of this.count_timers) clearTimeout(t);
    this.count_timers = [];
    this.count.hidden = true;
    fill(this.count, []);
  }

  /** @param {Record<string, any>} msg a "round_intro" */
  show_flash(msg) {
    fill(this.flash, [
      el('span', { class: 'flash-emoji', text: text(msg.emoji), attrs: { 'aria-hidden': 'true' } }),
      el('span', { class: 'flash-title', text: text(msg.title) }),
      text(msg.sub) ? el('span', { class: 'flash-sub', text: text(msg.sub) }) : null,
    ]);
    this.flash.hidden = false;
    this.flash.classList.remove('fading');
    void this.flash.offsetWidth; // restart the animation for a flash that follows another
    this.flash.classList.add('fading');
    clearTimeout(this.flash_timer);
    this.flash_timer = setTimeout(() => { this.flash.hidden = true; }, Math.max(400, Math.min(5000, num(msg.ms, 1200))));
  }

  /** @param {Record<string, any>} msg a "round_rules" */
  show_rules(msg) {
    const secs = Math.max(1, Math.min(30, num(msg.secs, 5)));
    fill(this.rules, [
      el('div', { class: 'rules-card panel' }, [
        el('h2', { class: 'rules-title', text: text(msg.title) }),
        el('p', { class: 'rules-tagline', text: text(msg.tagline) }),
        el('ol', { class: 'rules-list' }, list(msg.rules).map((r) => el('li', { text: text(r) }))),
        el('div', { class: 'rules-bar', attrs: { 'aria-hidden': 'true', style: `--secs: ${secs}s` } }),
      ]),
    ]);
    this.rules.hidden = false;
    clearTimeout(this.rules_timer);
    this.rules_timer = setTimeout(() => { this.rules.hidden = true; this.on_rules(); }, secs * 1000);
    this.on_rules();
  }

  /** Whether a rules card is up. */
  rules_showing() {
    return !this.rules.hidden;
  }

  /**
   * Takes the countdown and the rules card down (a new screen from the server replaces them).
   * The flash stays: it is sent just before the screen it introduces and fades over it.
   */
  clear() {
    this.clear_count();
    clearTimeout(this.rules_timer);
    const was_up = !this.rules.hidden;
    this.rules.hidden = true;
    if (was_up) this.on_rules();
  }
}
