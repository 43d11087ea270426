// @ts-check
/**
 * The screen kit of the bonus rounds: what every round's big-screen and phone modules share, so
 * that each of them draws only what is its own.
 *
 * - The registry: a round registers its two screen classes under its key; the game pages hand
 *   every message they do not know to `RoundScreens`, which finds the round by the message's
 *   type (`<key>_...`, or the key alone) and passes it on.
 * - The phase clock (a number on the big screen, a bar and seconds on the phone), started from
 *   the message: the whole phase live, only the time left for a screen that comes back.
 * - The own move a returning phone is told it already made, so it is drawn locked in.
 * - The shapes: a round's screen opening, the answered count, the option grid and the answer
 *   buttons with shape, letter and colour, "locked in", and the result with the leaderboard.
 *
 * How to add a round: rounds/README.md.
 */
import { el, fill } from '../dom.js';
import { Countdown, option_badge, paint_option, num, points } from '../game-look.js';

/**
 * What a round's big-screen module draws on (the host page's game stage).
 * @typedef {{
 *   enter: () => void,
 *   body: HTMLElement,
 *   step: HTMLElement,
 *   overlays: { clear: () => void },
 *   set_screen: (s: any) => void,
 *   board_list: (board: Record<string, any>[], rows: number, movement: boolean) => HTMLElement,
 *   sounds: { play: (name: string) => void },
 *   send: (msg: Record<string, any>) => boolean,
 * }} HostStage
 *
 * What a round's phone module draws on (the phone's game screen).
 * @typedef {{
 *   enter: () => void,
 *   content: HTMLElement,
 *   overlays: { clear: () => void },
 *   set_screen: (s: any) => void,
 *   send: (msg: Record<string, any>) => boolean,
 * }} PhoneStage
 *
 * One side of a round: takes the round's messages (false for one it does not draw) and stops
 * its timers when the page leaves the game.
 * @typedef {{ handle: (msg: Record<string, any>) => boolean, stop?: () => void }} RoundSide
 *
 * @typedef {{
 *   host?: new (stage: HostStage) => RoundSide,
 *   play?: new (stage: PhoneStage) => RoundSide,
 *   prefixes?: string[],
 *   also?: string[],
 * }} RoundEntry
 */

/** Every registered round, by key. @type {Map<string, RoundEntry & {prefixes: string[]}>} */
const ROUNDS = new Map();

/**
 * Registers a round's screens.
 * @param {string} key the round's key (`wager`, `binary`, `lie`...)
 * @param {RoundEntry} entry `host` and `play`: the classes of the two sides; `prefixes`: the type
 *   prefixes of its messages when they are not the key (default [key]); `also`: types of the
 *   shared screens (a trivia "reveal") this round adds to, handed to it after the page drew them
 */
export function register_round(key, entry) {
  if (ROUNDS.has(key)) throw new Error(`round ${key} is registered twice`);
  ROUNDS.set(key, { ...entry, prefixes: entry.prefixes ?? [key] });
}

/**
 * The round a message type belongs to: the one with the longest prefix that the type is, or
 * starts with followed by "_"; '' for none.
 * @param {string} type
 */
export function round_of(type) {
  let best = '';
  let best_len = -1;
  for (const [key, entry] of ROUNDS) {
    for (const p of entry.prefixes) {
      if ((type === p || type.startsWith(`${p}_`)) && p.length > best_len) { best = key; best_len = p.length; }
    }
  }
  return best;
}

/**
 * One page's side of every registered round. A round's module is made the first time one of
 * its messages arrives.
 */
export class RoundScreens {
  /**
   * @param {'host'|'play'} side
   * @param {HostStage|PhoneStage} stage
   */
  constructor(side, stage) {
    this.side = side;
    this.stage = stage;
    /** @type {Map<string, RoundSide>} */
    this.made = new Map();
  }

  /** @private @param {string} key */
  screen(key) {
    let s = this.made.get(key);
    if (s) return s;
    const make = ROUNDS.get(key)?.[this.side];
    if (!make) return null;
    s = new make(/** @type {any} */ (this.stage));
    this.made.set(key, s);
    return s;
  }

  /**
   * Hands a message to its round; false when no round of this side takes it.
   * @param {Record<string, any>} msg
   */
  handle(msg) {
    if (typeof msg.type !== 'string') return false;
    const key = round_of(msg.type);
    const s = key ? this.screen(key) : null;
    return s ? s.handle(msg) : false;
  }

  /**
   * A shared screen has been drawn: the rounds that add to it get the message too.
   * @param {Record<string, any>} msg
   */
  also(msg) {
    for (const [key, entry] of ROUNDS) {
      if (entry.also?.includes(msg.type)) this.screen(key)?.handle(msg);
    }
  }

  /** The page left the game: every round stops its timers. */
  stop() {
    for (const s of this.made.values()) s.stop?.();
  }
}

// ---------------------------------------------------------------- catch-up

/**
 * How long a phase has on screen. Live, the message's `time` is the whole phase; a screen that
 * comes back mid-phase is sent the same message with the seconds left in `secs` (or
 * `remaining`), the bar then starting part-way down.
 * @param {Record<string, any>} msg
 * @param {number} fallback seconds when the message says nothing
 * @returns {{left: number, total: number}}
 */
export function phase_time(msg, fallback) {
  const total = num(msg.time, fallback);
  const left = phase_left(msg) ?? total;
  return { left, total: Math.max(total, left) };
}

/**
 * The seconds left that a screen coming back mid-phase is told (`secs` or `remaining`), or null
 * for a live message: for phases that play something back rather than count down (the race).
 * @param {Record<string, any>} msg
 */
export function phase_left(msg) {
  const given = msg.remaining ?? msg.secs;
  return given === undefined || given === null ? null : Math.max(0, num(given));
}

/**
 * The move this phone had already made in the open phase, when it is sent the phase again
 * after coming back: `move` (the fields of the acknowledgement it got live, or true when only
 * the fact is known), or those fields on the message itself. null when it has not moved.
 * @param {Record<string, any>} msg
 * @param {string[]} keys the acknowledgement's fields
 * @returns {Record<string, any>|null}
 */
export function own_move(msg, keys) {
  const m = msg.move;
  if (m && typeof m === 'object') return m;
  if (m === true) return {};
  /** @type {Record<string, any>} */
  const found = {};
  let any = false;
  for (const k of keys) {
    if (msg[k] !== undefined && msg[k] !== null) { found[k] = msg[k]; any = true; }
  }
  return any ? found : null;
}

// ---------------------------------------------------------------- the big screen

/**
 * Opens a round's screen on the big screen: the game stage shows, the countdown and rules card
 * give way, and the bar names the round.
 * @param {HostStage} stage
 * @param {string} label
 * @param {boolean} [result] a result screen (Next is offered)
 */
export function host_screen(stage, label, result = false) {
  stage.enter();
  stage.overlays.clear();
  stage.set_screen(result ? 'bonus_result' : 'bonus');
  if (label) stage.step.textContent = label;
}

/** The big screen's phase clock: whole seconds left, counting down. */
export class HostClock {
  constructor() {
    /** @type {HTMLElement|null} */ this.number = null;
    this.countdown = new Countdown((left) => { if (this.number) this.number.textContent = String(Math.ceil(left)); });
  }

  /**
   * A new clock for a phase, started from its message.
   * @param {Record<string, any>} msg
   * @param {number} fallback
   * @param {{id: string, label?: string, cls?: string}} look
   */
  start(msg, fallback, { id, label = 'Seconds left', cls = '' }) {
    this.number = el('span', { class: `clock-number${cls ? ` ${cls}` : ''}`, attrs: { id } });
    const node = el('div', { class: 'clock', attrs: { role: 'timer', 'aria-label': label } }, [this.number]);
    const { left, total } = phase_time(msg, fallback);
    this.countdown.start(left, total);
    return node;
  }

  stop() {
    this.countdown.stop();
  }
}

/**
 * The "so many of so many" line under a phase, read out as it changes.
 * @param {string} id
 */
export function count_line(id) {
  return el('p', { class: 'answered-count', attrs: { id, 'aria-live': 'polite' } });
}

/**
 * The foot of a phase screen: the clock and the count beside it.
 * @param {HTMLElement} clock
 * @param {HTMLElement} count
 */
export function phase_foot(clock, count) {
  return el('div', { class: 'q-foot' }, [clock, el('div', { class: 'answered' }, [count])]);
}

/**
 * The big screen's grid of options, each with its shape, letter and colour; with `correct` set,
 * the right one is marked and the others dimmed.
 * @param {string[]} options
 * @param {{correct?: number, label: string, cls?: string, right_text?: string}} how
 */
export function option_grid(options, { correct = -1, label, cls = '', right_text = '✓ Right' }) {
  return el('ol', { class: `q-options n${options.length}${cls ? ` ${cls}` : ''}`, attrs: { 'aria-label': label } }, options.map((o, i) => {
    const li = el('li', {
      class: `q-option${correct < 0 ? '' : i === correct ? ' right' : ' wrong'}`,
      dataset: { index: i },
    }, [
      option_badge(i),
      el('span', { class: 'opt-text', text: o }),
      i === correct ? el('span', { class: 'right-mark', text: right_text }) : null,
    ]);
    paint_option(li, i);
    return li;
  }));
}

/**
 * A round's result on the big screen: its own part on the left, the leaderboard on the right.
 * @param {HostStage} stage
 * @param {{cls: string, label: string, left: (Node|null)[], board: Record<string, any>[], last?: boolean, sound?: string}} how
 */
export function host_result(stage, { cls, label, left, board, last = false, sound = 'roundresult' }) {
  host_screen(stage, label, true);
  fill(stage.body, [el('div', { class: `reveal-screen ${cls}` }, [
    el('div', { class: 'reveal-left' }, left),
    el('section', { class: 'board', attrs: { 'aria-label': 'Leaderboard' } }, [
      el('h3', { text: last ? 'Final standings' : 'Leaderboard' }),
      stage.board_list(board, 8, false),
    ]),
  ])]);
  stage.sounds.play(sound);
}

// ---------------------------------------------------------------- the phone

/** What a phone says once its move is in. */
export const LOCKED_IN = '🔒 Locked in — waiting for the others…';

/**
 * Opens a round's screen on the phone: the game screen shows and the countdown and rules card
 * give way.
 * @param {PhoneStage} stage
 * @param {boolean} [result]
 */
export function phone_screen(stage, result = false) {
  stage.enter();
  stage.overlays.clear();
  stage.set_screen(result ? 'bonus_result' : 'bonus');
}

/** The phone's phase clock: a bar that empties and the seconds left. */
export class PhoneClock {
  /** @param {(secs: number) => string} [words] how the seconds left are written */
  constructor(words = (secs) => `${secs}s`) {
    /** @type {HTMLElement|null} */ this.text = null;
    /** @type {HTMLElement|null} */ this.fill = null;
    this.countdown = new Countdown((left, fraction) => {
      if (this.text) this.text.textContent = words(Math.ceil(left));
      if (this.fill) this.fill.style.transform = `scaleX(${Math.max(0, Math.min(1, fraction))})`;
    });
  }

  /**
   * A new time row (bar and seconds) for a phase, started from its message.
   * @param {Record<string, any>} msg
   * @param {number} fallback
   * @param {string} id the seconds' element
   */
  row(msg, fallback, id) {
    this.text = el('span', { class: 'time-text', attrs: { id } });
    this.fill = el('span', { class: 'time-fill' });
    const node = el('div', { class: 'time-row' }, [el('div', { class: 'time-bar', attrs: { 'aria-hidden': 'true' } }, [this.fill]), this.text]);
    this.run(msg, fallback);
    return node;
  }

  /**
   * A line of text alone, no bar, started from the message.
   * @param {Record<string, any>} msg
   * @param {number} fallback
   * @param {string} id
   */
  line(msg, fallback, id) {
    this.fill = null;
    this.text = el('p', { class: 'lock-line', attrs: { id } });
    this.run(msg, fallback);
    return this.text;
  }

  /** @private @param {Record<string, any>} msg @param {number} fallback */
  run(msg, fallback) {
    const { left, total } = phase_time(msg, fallback);
    this.countdown.start(left, total);
  }

  stop() {
    this.countdown.stop();
  }
}

/**
 * Big answer buttons, each with its option's shape, letter and colour.
 * @param {string[]} labels
 * @param {{cls: string, pick: (i: number) => void, data?: (i: number) => Record<string, string|number>}} how
 * @returns {HTMLButtonElement[]}
 */
export function answer_buttons(labels, { cls, pick, data = (i) => ({ index: i }) }) {
  return labels.map((label, i) => {
    const b = /** @type {HTMLButtonElement} */ (el('button', {
      type: 'button', class: `answer ${cls}`, dataset: data(i), on: { click: () => pick(i) },
    }, [option_badge(i), el('span', { class: 'opt-text', text: label })]));
    paint_option(b, i);
    return b;
  });
}

/**
 * Locks a set of buttons once the move is in: all of them off, the chosen one marked.
 * @param {HTMLButtonElement[]} buttons
 * @param {(b: HTMLButtonElement, i: number) => boolean} chosen
 */
export function lock_buttons(buttons, chosen) {
  buttons.forEach((b, i) => {
    const mine = chosen(b, i);
    b.disabled = true;
    b.classList.toggle('chosen', mine);
    b.setAttribute('aria-pressed', mine ? 'true' : 'false');
  });
}

/**
 * Points won or lost, as the result line says them.
 * @param {unknown} gained
 * @param {string} [zero] what nothing won is written as
 */
export function gain_text(gained, zero = '+0 points') {
  const n = num(gained);
  return n > 0 ? `+${points(n)} points` : n < 0 ? `−${points(-n)} points` : zero;
}

/**
 * A round's result on the phone: the verdict, then the round's own lines.
 * @param {PhoneStage} stage
 * @param {{id: string, tone: 'right'|'wrong'|'none', verdict: string, lines: (Node|null)[]}} how
 */
export function phone_result(stage, { id, tone, verdict, lines }) {
  phone_screen(stage, true);
  fill(stage.content, [el('div', { class: `phone-reveal ${tone}`, attrs: { id } }, [
    el('h1', { class: 'reveal-verdict', text: verdict }),
    ...lines,
  ])]);
}
