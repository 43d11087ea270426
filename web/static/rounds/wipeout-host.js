// @ts-check
/**
 * The big screen of Wipeout: the rung with its four options, the clock, how many have answered
 * and who is still climbing beside the ladder; between rungs the right option, who survived and
 * who was wiped out; at the end who reached the top, who banked and where, who fell, and the
 * leaderboard.
 */
import { el, fill } from '../dom.js';
import { list, num, points, text } from '../game-look.js';
import { HostClock, count_line, host_result, host_screen, option_grid, phase_foot } from './kit.js';
import { climbers, ladder } from './wipeout-ladder.js';

/** Names of the climbers shown beside the ladder; the rest are counted. */
const CLIMBERS_SHOWN = 8;

/** The names of a screen line, at most `max` of them, the rest counted. @param {unknown} names */
function names_line(names, max = 6) {
  const all = list(names).map(text);
  const shown = all.slice(0, max).join(', ');
  return all.length > max ? `${shown} and ${all.length - max} more` : shown;
}

/** Rows of who banked or fell on the final screen, at most this many of each. */
const FATES_SHOWN = 4;

/**
 * @param {any[]} rows
 * @param {string} id
 * @param {(row: any) => string} what
 */
function fate_list(rows, id, what) {
  const items = rows.slice(0, FATES_SHOWN).map((r) => el('li', {}, [el('strong', { text: text(r.name) }), what(r)]));
  if (rows.length > FATES_SHOWN) items.push(el('li', { class: 'more', text: `+${rows.length - FATES_SHOWN} more` }));
  return el('ul', { class: 'wipeout-fate-list', attrs: { id } }, items);
}

export class WipeoutHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** @type {Record<string, any>|null} */ this.prompt = null;
    /** @type {HTMLElement|null} */ this.answered = null;
    /** @type {HTMLElement|null} */ this.news = null;
    this.clock = new HostClock();
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'wipeout_prompt': this.show_prompt(msg); return true;
      case 'wipeout_progress': this.show_progress(msg); return true;
      case 'wipeout_rung_result': this.show_rung_result(msg); return true;
      case 'wipeout_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_prompt(msg) {
    const s = this.stage;
    host_screen(s, 'Wipeout');
    this.prompt = msg;
    this.answered = count_line('wipeout-answered');
    this.news = el('p', { class: 'wipeout-news', attrs: { id: 'wipeout-news', 'aria-live': 'polite' } });
    const rung = num(msg.rung, 1);
    fill(s.body, [el('div', { class: 'q-screen wipeout-screen' }, [
      el('div', { class: 'wipeout-play' }, [
        el('div', { class: 'q-head' }, [
          el('span', { class: 'q-category', text: `Rung ${rung} of ${num(msg.total, rung)} · worth ${points(msg.worth)}` }),
          text(msg.pack) ? el('span', { class: 'q-pack', text: text(msg.pack) }) : null,
        ]),
        el('div', { class: 'q-main' }, [el('h2', { class: 'q-text', text: text(msg.text), attrs: { id: 'wipeout-text' } })]),
        option_grid(list(msg.options).map(text), { label: 'The options', cls: 'wipeout-options' }),
        this.news,
        phase_foot(this.clock.start(msg, 18, { id: 'wipeout-clock' }), this.answered),
      ]),
      el('aside', { class: 'wipeout-side', attrs: { 'aria-label': 'The climb' } }, [
        ladder(num(msg.total, rung), rung, 'wipeout-ladder'),
        el('h3', { class: 'wipeout-side-title', text: `${num(msg.still_in)} still climbing` }),
        climbers(msg.contenders, CLIMBERS_SHOWN, 'wipeout-climbers'),
      ]),
    ])]);
    this.show_count(num(msg.answered), num(msg.still_in));
  }

  /** @private @param {number} answered @param {number} still_in */
  show_count(answered, still_in) {
    if (this.answered) this.answered.textContent = `${answered} of ${still_in} answered`;
  }

  /** @private @param {Record<string, any>} msg */
  show_progress(msg) {
    this.show_count(num(msg.answered), num(msg.still_in));
    if (msg.banked && this.news) this.news.textContent = `🏦 ${text(msg.banked)} banked ${points(msg.banked_pot)}!`;
  }

  /** @private @param {Record<string, any>} msg */
  show_rung_result(msg) {
    const s = this.stage;
    this.clock.stop();
    this.answered = null;
    this.news = null;
    host_screen(s, 'Wipeout');
    // A big screen that came back between rungs never saw the rung: the answer says it all.
    const p = this.prompt && num(this.prompt.rung) === num(msg.rung) ? this.prompt : null;
    const survived = names_line(msg.survived_now, 4);
    const wiped = names_line(msg.wiped_now, 4);
    const rung = num(msg.rung, 1);
    fill(s.body, [el('div', { class: 'q-screen wipeout-screen wipeout-rung-result' }, [
      el('div', { class: 'wipeout-play' }, [
        el('div', { class: 'q-head' }, [el('span', { class: 'q-category', text: `Rung ${rung} of ${num(msg.total, rung)} · worth ${points(msg.worth)}` })]),
        p ? el('h2', { class: 'q-text', text: text(p.text) }) : null,
        p ? option_grid(list(p.options).map(text), { correct: num(msg.correct), label: 'The options', cls: 'wipeout-options' }) : null,
        el('p', { class: 'reveal-got', attrs: { id: 'wipeout-answer' } }, ['The answer: ', el('strong', { text: text(msg.correct_text) })]),
        el('p', { class: 'wipeout-survived', attrs: { id: 'wipeout-survived' } }, survived ? ['✅ Climbing on: ', el('strong', { text: survived })] : ['Nobody got that one.']),
        wiped ? el('p', { class: 'wipeout-wiped', attrs: { id: 'wipeout-wiped' } }, ['💥 Wiped out: ', el('strong', { text: wiped })]) : null,
      ]),
      el('aside', { class: 'wipeout-side', attrs: { 'aria-label': 'The climb' } }, [
        ladder(num(msg.total, rung), rung + 1, 'wipeout-ladder'),
        el('h3', { class: 'wipeout-side-title', text: `${num(msg.still_in)} still climbing` }),
        climbers(msg.contenders, CLIMBERS_SHOWN, 'wipeout-climbers'),
      ]),
    ])]);
    s.sounds.play('reveal');
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.clock.stop();
    this.answered = null;
    this.news = null;
    const top = names_line(msg.survivors);
    const away = names_line(msg.banked_away);
    const banked = list(msg.banked);
    const wiped = list(msg.wiped);
    host_result(this.stage, {
      cls: 'wipeout-result',
      label: 'Wipeout',
      board: list(msg.leaderboard),
      last: Boolean(msg.last),
      left: [
        el('h2', { class: 'reveal-q', text: 'Wipeout: the final tally' }),
        el('p', { class: 'wipeout-top', attrs: { id: 'wipeout-top' } }, top ? ['🏆 Reached the top: ', el('strong', { text: top })] : ['Nobody climbed all the way to the top.']),
        away ? el('p', { class: 'wipeout-away', attrs: { id: 'wipeout-away' } }, ['📵 Paid while away: ', el('strong', { text: away })]) : null,
        banked.length ? el('div', { class: 'wipeout-fates' }, [
          el('h3', { text: '🏦 Banked' }),
          fate_list(banked, 'wipeout-banked', (b) => ` ${points(b.pot)} at rung ${num(b.rung)}`),
        ]) : null,
        wiped.length ? el('div', { class: 'wipeout-fates' }, [
          el('h3', { text: '💥 Fell' }),
          fate_list(wiped, 'wipeout-fell', (w) => ` on rung ${num(w.rung)}${num(w.pot) > 0 ? `, losing ${points(w.pot)}` : ''}`),
        ]) : null,
      ],
    });
  }

  /** The stage left the game. */
  stop() {
    this.clock.stop();
  }
}
