// @ts-check
/**
 * The big screen of Slow Reveal: the picture as far as the server has cleared it (each stage is
 * drawn as it arrives, large with hard pixel edges), the options, the clock and the guessed
 * count; then the clear picture with the right option marked and who got it when.
 */
import { el, fill } from '../dom.js';
import { list, num, points, text } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, option_grid, phase_foot } from './kit.js';

/** Result rows shown on the big screen; the rest are counted. */
const ROWS_SHOWN = 8;

export class RevealHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>|null} */ this.prompt = null;
    /** @type {HTMLImageElement|null} */ this.picture = null;
    /** @type {HTMLElement|null} */ this.uncovered = null;
    /** @type {HTMLElement|null} */ this.answered = null;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'reveal_prompt': this.show_prompt(msg); return true;
      case 'reveal_stage': this.show_stage(msg); return true;
      case 'reveal_progress': this.show_progress(num(msg.answered), num(msg.players)); return true;
      case 'reveal_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    host_screen(s, 'Slow Reveal');
    this.prompt = msg;
    this.answered = count_line('reveal-answered');
    this.picture = /** @type {HTMLImageElement} */ (el('img', {
      class: 'reveal-picture', attrs: { id: 'reveal-picture', alt: 'The picture, partly uncovered' },
    }));
    this.uncovered = el('p', { class: 'reveal-uncovered', attrs: { id: 'reveal-uncovered' } });
    fill(s.body, [el('div', { class: 'q-screen reveal-round-screen' }, [
      el('div', { class: 'q-head' }, [
        el('span', { class: 'q-category', text: 'Slow Reveal' }),
        text(msg.pack) ? el('span', { class: 'q-pack', text: text(msg.pack) }) : null,
      ]),
      el('h2', { class: 'q-text reveal-prompt-text', text: text(msg.text) || 'Who or what is this?', attrs: { id: 'reveal-text' } }),
      el('div', { class: 'reveal-play' }, [
        el('figure', { class: 'reveal-frame' }, [this.picture, this.uncovered]),
        option_grid(list(msg.options).map((o) => text(o)), { label: 'The possible answers', cls: 'reveal-options' }),
      ]),
      phase_foot(this.clock.start(msg, 25, { id: 'reveal-clock' }), this.answered),
    ])]);
    this.show_stage(msg);
    this.show_progress(num(msg.answered), num(msg.players));
  }

  /** @private @param {Record<string, any>} msg */
  show_stage(msg) {
    if (!this.picture) return;
    const src = text(msg.image);
    if (src) this.picture.src = src;
    const clear = num(msg.stage) >= num(msg.stages, 1);
    this.picture.classList.toggle('clear', clear);
    if (clear) this.picture.alt = 'The picture, fully uncovered';
    if (this.uncovered) this.uncovered.textContent = clear ? 'Fully uncovered' : `${num(msg.pct)}% uncovered`;
  }

  /** @private @param {number} answered @param {number} players */
  show_progress(answered, players) {
    if (this.answered) this.answered.textContent = `${answered} of ${players} guessed`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.answered = null;
    this.picture = null;
    const rows = list(msg.results);
    const options = list(msg.options ?? this.prompt?.options).map((o) => text(o));
    const shown = rows.slice(0, ROWS_SHOWN);
    host_result(this.stage, {
      cls: 'reveal-round-result',
      label: 'Slow Reveal',
      board: list(msg.leaderboard),
      last: Boolean(msg.last),
      sound: 'reveal',
      left: [
        el('h2', { class: 'reveal-q', text: text(this.prompt?.text) || 'Slow Reveal' }),
        el('div', { class: 'reveal-result-top' }, [
          text(msg.image) ? el('img', { class: 'reveal-picture clear', attrs: { id: 'reveal-clear', src: text(msg.image), alt: `The picture, fully uncovered: ${text(msg.answer)}` } }) : null,
          el('div', { class: 'reveal-result-words' }, [
            el('p', { class: 'reveal-got', attrs: { id: 'reveal-answer' } }, ['It was: ', el('strong', { text: text(msg.answer) })]),
            options.length ? option_grid(options, { correct: num(msg.correct, -1), label: 'The possible answers', cls: 'reveal-options' }) : null,
          ]),
        ]),
        el('section', { class: 'reveal-guesses', attrs: { 'aria-label': 'Who guessed when' } }, [
          el('h3', { text: rows.length ? 'Who guessed when' : 'Nobody guessed' }),
          rows.length ? el('ol', { class: 'reveal-rows', attrs: { id: 'reveal-rows' } }, shown.map((r) => el('li', {
            class: `reveal-row ${r.correct ? 'right' : 'wrong'}`,
          }, [
            el('span', { class: 'reveal-row-pct', text: `${num(r.pct)}%` }),
            el('span', { class: 'reveal-row-name', text: text(r.name) }),
            el('span', { class: 'reveal-row-pick', text: `${r.correct ? '✓' : '✗'} ${text(r.pick)}` }),
            el('span', { class: 'reveal-row-gain', text: r.correct ? `+${points(r.gained)}` : '0' }),
          ]))) : null,
          rows.length > shown.length ? el('p', { class: 'reveal-more', text: `and ${rows.length - shown.length} more` }) : null,
        ]),
      ],
    });
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
