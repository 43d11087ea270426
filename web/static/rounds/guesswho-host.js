// @ts-check
/**
 * The big screen of Guess Who: the clues released so far (the rest shown only as numbered
 * blanks), the four options, what a right guess is worth now, the clock and the guessed count;
 * then the result with every clue and, beside each, who locked in on it.
 */
import { el, fill } from '../dom.js';
import { num, points, text, list } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, option_grid, phase_foot } from './kit.js';

/** Names shown beside one clue on the result before the rest are counted. */
const NAMES_PER_CLUE = 4;

export class GuessWhoHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>|null} */ this.prompt = null;
    /** @type {HTMLOListElement|null} */ this.clue_list = null;
    /** @type {HTMLElement|null} */ this.worth = null;
    /** @type {HTMLElement|null} */ this.answered = null;
    this.total = 0;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'guesswho_prompt': this.show_prompt(msg); return true;
      case 'guesswho_clue': this.show_clue(num(msg.clue), text(msg.text), num(msg.worth)); return true;
      // The round's counter shares its type with the quiz's: the page hands it on.
      case 'progress':
        if (this.answered && this.clue_list?.isConnected) this.show_progress(num(msg.answered), num(msg.players));
        return false;
      case 'guesswho_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    host_screen(s, 'Guess Who');
    this.prompt = msg;
    this.total = num(msg.total_clues, list(msg.clues).length);
    this.answered = count_line('guesswho-answered');
    this.worth = el('p', { class: 'gw-worth', attrs: { id: 'guesswho-worth', 'aria-live': 'polite' } });
    this.clue_list = el('ol', { class: 'gw-clues', attrs: { id: 'guesswho-clues', 'aria-label': 'Clues' } });
    for (let i = 1; i <= this.total; i += 1) {
      this.clue_list.append(el('li', { class: 'gw-clue hidden', dataset: { clue: i } }, [
        el('span', { class: 'gw-clue-no', text: `Clue ${i}` }),
        el('span', { class: 'gw-clue-text', text: '…' }),
      ]));
    }
    fill(s.body, [el('div', { class: 'q-screen guesswho-screen' }, [
      el('div', { class: 'q-head' }, [
        el('span', { class: 'q-category', text: 'Guess Who' }),
        text(msg.pack) ? el('span', { class: 'q-pack', text: text(msg.pack) }) : null,
        this.worth,
      ]),
      el('div', { class: 'gw-main' }, [
        el('h2', { class: 'gw-subject', text: text(msg.subject) || 'Who or what is it?', attrs: { id: 'guesswho-subject' } }),
        this.clue_list,
      ]),
      option_grid(list(msg.options).map(text), { label: 'The four answers', cls: 'gw-options' }),
      phase_foot(this.clock.start(msg, 36, { id: 'guesswho-clock' }), this.answered),
    ])]);
    list(msg.clues).forEach((c, i) => this.show_clue(i + 1, text(c), null));
    this.show_worth(num(msg.clue, 1), num(msg.worth));
    this.show_progress(num(msg.answered), num(msg.players));
  }

  /**
   * A clue the server released.
   * @private @param {number} n @param {string} words @param {number|null} worth
   */
  show_clue(n, words, worth) {
    const li = this.clue_list?.querySelector(`li[data-clue="${n}"]`);
    if (!li) return;
    li.classList.remove('hidden');
    const t = li.querySelector('.gw-clue-text');
    if (t) t.textContent = words;
    for (const other of this.clue_list?.querySelectorAll('li.latest') ?? []) other.classList.remove('latest');
    li.classList.add('latest');
    if (worth !== null) this.show_worth(n, worth);
  }

  /** @private @param {number} clue @param {number} worth */
  show_worth(clue, worth) {
    if (this.worth) this.worth.textContent = `Clue ${clue} of ${this.total} · a right guess is worth ${points(worth)}`;
  }

  /** @private @param {number} answered @param {number} players */
  show_progress(answered, players) {
    if (this.answered) this.answered.textContent = `${answered} of ${players} guessed`;
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.answered = null;
    this.clue_list = null;
    const rows = list(msg.rows);
    const clues = list(msg.clues).map(text);
    const fact = text(msg.fact);
    const timeline = el('ol', { class: 'gw-clues gw-timeline', attrs: { 'aria-label': 'The clues and who guessed on each' } }, clues.map((c, i) => {
      const here = rows.filter((r) => num(r.clue) === i + 1);
      const shown = here.slice(0, NAMES_PER_CLUE);
      return el('li', { class: 'gw-clue', dataset: { clue: i + 1 } }, [
        el('span', { class: 'gw-clue-no', text: `Clue ${i + 1}` }),
        el('span', { class: 'gw-clue-text', text: c }),
        here.length ? el('ul', { class: 'gw-guessers', attrs: { 'aria-label': `Guessed on clue ${i + 1}` } }, [
          ...shown.map((r) => el('li', { class: r.right ? 'right' : 'wrong' }, [
            el('span', { class: 'gw-mark', text: r.right ? '✓' : '✗', attrs: { 'aria-label': r.right ? 'right' : 'wrong' } }),
            el('span', { class: 'gw-name', text: text(r.name) }),
            r.right ? el('span', { class: 'gw-pts', text: `+${points(r.points)}` }) : null,
          ])),
          here.length > shown.length ? el('li', { class: 'more', text: `+${here.length - shown.length} more` }) : null,
        ]) : null,
      ]);
    }));
    host_result(this.stage, {
      cls: 'guesswho-result',
      label: 'Guess Who',
      board: list(msg.leaderboard),
      left: [
        el('h2', { class: 'reveal-q', text: text(msg.subject) || 'Who or what is it?' }),
        el('p', { class: 'reveal-got', attrs: { id: 'guesswho-answer' } }, ['The answer: ', el('strong', { text: text(msg.answer) })]),
        timeline,
        fact ? el('p', { class: 'reveal-fact', attrs: { id: 'guesswho-fact' } }, [el('strong', { text: 'Did you know? ' }), fact]) : null,
      ],
    });
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
