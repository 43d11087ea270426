// @ts-check
/**
 * The big screen in Hot Potato: who holds the bomb now and the path it has taken, the bang (and,
 * when the host decides who was caught, the list of names to choose from), then the result with
 * the points lost, or the fizzle when the holder's phone was away.
 */
import { el, fill } from '../dom.js';
import { num, points, text, list } from '../game-look.js';
import { host_result, host_screen } from './kit.js';

/** Names of the path shown; older hands are summarised. */
const PATH_SHOWN = 12;

export class PotatoHost {
  /** @param {import('./kit.js').HostStage} stage */
  constructor(stage) {
    this.stage = stage;
    /** Holders in order since the round started. @type {string[]} */
    this.path = [];
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'potato': this.show_holder(msg); return true;
      case 'potato_boom': this.show_boom(msg); return true;
      case 'potato_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private */
  path_list() {
    const shown = this.path.slice(-PATH_SHOWN);
    const earlier = this.path.length - shown.length;
    return el('ol', { class: 'potato-path', attrs: { 'aria-label': 'Where the potato has been' } }, [
      earlier > 0 ? el('li', { class: 'muted', text: `…${earlier} earlier` }) : null,
      ...shown.map((n, i) => el('li', { class: i === shown.length - 1 ? 'now' : '', text: n })),
    ]);
  }

  /** @private @param {Record<string, any>} msg */
  show_holder(msg) {
    const s = this.stage;
    host_screen(s, 'Hot Potato');
    if (msg.phase === 'start') this.path = [];
    const holder = text(msg.holder) || '—';
    this.path.push(holder);
    fill(s.body, [el('div', { class: 'potato-screen' }, [
      el('p', { class: 'potato-bomb', text: '💣', attrs: { 'aria-hidden': 'true' } }),
      el('h2', { class: 'potato-holder', attrs: { id: 'potato-holder', 'aria-live': 'polite' } }, [el('strong', { text: holder }), ' has the potato!']),
      el('p', { class: 'potato-line', text: msg.phase === 'forced' ? 'Too slow — it moved on by itself.' : 'Tap to pass it on before it blows…' }),
      this.path_list(),
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_boom(msg) {
    const s = this.stage;
    host_screen(s, 'Hot Potato');
    const name = text(msg.suspect_name);
    const roster = list(msg.roster);
    const confirm = !msg.auto && roster.length > 0;
    fill(s.body, [el('div', { class: 'potato-screen boom' }, [
      el('p', { class: 'potato-bomb', text: '💥', attrs: { 'aria-hidden': 'true' } }),
      el('h2', { class: 'potato-holder', attrs: { id: 'potato-boom' } }, name ? ['BOOM! ', el('strong', { text: name }), ' was holding it!'] : ['BOOM!']),
      confirm ? el('p', { class: 'potato-line', text: 'Who was really caught?' }) : null,
      confirm ? el('div', { class: 'potato-blame', attrs: { role: 'group', 'aria-label': 'Who was caught' } }, [
        ...roster.map((p) => el('button', {
          type: 'button', class: `big-button${text(p.pid) === text(msg.suspect) ? ' primary' : ''}`, text: text(p.name),
          on: { click: () => s.send({ type: 'potato_blame', pid: text(p.pid) }) },
        })),
        el('button', { type: 'button', class: 'big-button', text: 'Nobody', on: { click: () => s.send({ type: 'potato_blame', pid: '' }) } }),
      ]) : null,
      this.path_list(),
    ])]);
    s.sounds.play('reveal');
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    const fizzled = typeof msg.fizzled === 'string' && msg.fizzled ? msg.fizzled : '';
    const loser = text(msg.loser);
    const headline = fizzled
      ? el('h2', { class: 'potato-holder', attrs: { id: 'potato-result' } }, ['🫧 Fizzle! ', el('strong', { text: fizzled }), '’s phone was away — nobody loses points.'])
      : loser && loser !== '—'
        ? el('h2', { class: 'potato-holder', attrs: { id: 'potato-result' } }, [el('strong', { text: loser }), num(msg.penalty) > 0 ? ` was caught: −${points(msg.penalty)} points` : ' was caught — luckily with no points to lose'])
        : el('h2', { class: 'potato-holder', attrs: { id: 'potato-result' }, text: 'Nobody was caught this time.' });
    host_result(this.stage, {
      cls: 'potato-result',
      label: 'Hot Potato',
      board: list(msg.leaderboard),
      last: Boolean(msg.last),
      left: [headline, el('h3', { text: 'The potato’s path' }), this.path_list()],
    });
  }

  stop() {}
}
