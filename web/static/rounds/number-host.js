// @ts-check
/**
 * The big screen of Guess the Number: the question with the clock and how many have guessed,
 * then the answer on a number line with every guess placed against it (the shaded stretch is
 * where a guess still scores; guesses beyond the ends sit at the ends, marked as off the line),
 * the closest guesses with how close they came and what they won, and the leaderboard.
 */
import { el, fill } from '../dom.js';
import { list, num, points, text } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, phase_foot } from './kit.js';
import { show_num } from './number-look.js';

/** Result rows the big screen has room for; the rest are counted. */
const ROWS_SHOWN = 6;
/** Guesses whose value is written on the line: the closest few, so the labels stay readable. */
const LABELLED = 3;

/** @param {unknown} v */
function as_number(v) {
  const n = typeof v === 'number' ? v : Number(String(v ?? '').replace(/_/g, ''));
  return Number.isFinite(n) ? n : null;
}

export class NumberHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {HTMLElement|null} */ this.count = null;
    this.question = '';
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'number_prompt': this.show_prompt(msg); return true;
      case 'number_progress': this.show_count(num(msg.guessed), num(msg.players)); return true;
      case 'number_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    host_screen(s, 'Guess the Number');
    this.question = text(msg.text);
    this.count = count_line('number-count');
    fill(s.body, [el('div', { class: 'q-screen number-screen' }, [
      el('div', { class: 'q-head' }, [el('span', { class: 'q-category', text: '🔢 Guess the Number' })]),
      el('div', { class: 'q-main' }, [el('h2', { class: 'q-text', text: this.question, attrs: { id: 'number-text' } })]),
      el('p', { class: 'number-how', text: 'Type your guess on your phone. Closest wins — you can change it until time is up.' }),
      phase_foot(this.clock.start(msg, 30, { id: 'number-clock' }), this.count),
    ])]);
    this.show_count(num(msg.guessed), num(msg.players));
  }

  /** @private @param {number} guessed @param {number} players */
  show_count(guessed, players) {
    if (this.count) this.count.textContent = `${guessed} of ${players} guessed`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.count = null;
    this.question = text(msg.text) || this.question;
    const rows = list(msg.results);
    const shown = rows.slice(0, ROWS_SHOWN);
    host_result(this.stage, {
      cls: 'number-result',
      label: 'Guess the Number',
      board: list(msg.leaderboard),
      last: Boolean(msg.last),
      sound: 'reveal',
      left: [
        el('h2', { class: 'reveal-q', text: this.question }),
        el('p', { class: 'number-answer', attrs: { id: 'number-answer' } }, ['The answer: ', el('strong', { text: show_num(msg.answer) })]),
        this.number_line(as_number(msg.answer), rows),
        rows.length
          ? el('ol', { class: 'number-rows', attrs: { id: 'number-rows', 'aria-label': 'The guesses, closest first' } }, shown.map((r, i) => el('li', {
            class: `number-row${num(r.gained) > 0 ? ' scored' : ''}`,
          }, [
            el('span', { class: 'number-place', text: String(i + 1) }),
            el('span', { class: 'number-name', text: text(r.name) }),
            el('span', { class: 'number-guess', text: show_num(r.guess) }),
            el('span', { class: 'number-reason', text: text(r.reason) }),
            el('span', { class: 'number-gain', text: num(r.gained) > 0 ? `+${points(r.gained)}` : '0' }),
          ])))
          : el('p', { class: 'number-none', attrs: { id: 'number-rows' }, text: 'Nobody guessed this time.' }),
        rows.length > shown.length ? el('p', { class: 'number-more', text: `…and ${rows.length - shown.length} more guesses` }) : null,
      ],
    });
  }

  /**
   * The answer in the middle of a line twice as wide as the stretch that still scores.
   * @private
   * @param {number|null} answer
   * @param {Record<string, any>[]} rows closest first
   */
  number_line(answer, rows) {
    if (answer === null) return null;
    const reach = Math.max(3, 0.35 * Math.abs(answer));
    const lo = answer - 2 * reach;
    const span = 4 * reach;
    const at = (/** @type {number} */ v) => Math.min(1, Math.max(0, (v - lo) / span));
    const marks = rows.map((r, i) => {
      const v = as_number(r.guess);
      if (v === null) return null;
      const off = v < lo ? 'low' : v > lo + span ? 'high' : '';
      const li = el('li', { class: `nl-guess${off ? ` off ${off}` : ''}${i < LABELLED ? ' labelled' : ''}${i % 2 ? ' below' : ''}` }, [
        el('span', { class: 'nl-dot' }),
        i < LABELLED ? el('span', { class: 'nl-label', text: `${off === 'low' ? '◀ ' : ''}${show_num(v)}${off === 'high' ? ' ▶' : ''}` }) : null,
      ]);
      li.style.setProperty('--at', String(at(v)));
      return li;
    });
    const described = `Number line: the answer ${show_num(answer)} in the middle, ${rows.length} guess${rows.length === 1 ? '' : 'es'} placed against it`;
    return el('div', { class: 'number-line', attrs: { id: 'number-line', role: 'img', 'aria-label': described } }, [
      el('div', { class: 'nl-rail' }, [el('span', { class: 'nl-zone' })]),
      // The answer's value is written large above the line; its mark here needs no label.
      el('span', { class: 'nl-answer' }),
      el('ol', { class: 'nl-guesses' }, marks),
    ]);
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
