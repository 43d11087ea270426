// @ts-check
/**
 * The big screen during a game: opening titles, countdown, round flashes and rules cards, the
 * question with its clock and answered count, the reveal with the leaderboard, the holding
 * notice, the pause, commentary, the roll-off and the podium. Everything is drawn from what the
 * server sends; the page decides nothing about the game.
 */
import { el, fill, show } from './dom.js';
import { render_avatar } from './avatar.js';
import { toast } from './toast.js';
import {
  Countdown, Overlays, option_badge, paint_option, reduced_motion, num, points, ordinal, text, list, picture,
} from './game-look.js';
import { RoundScreens } from './rounds/kit.js';
import { HostMenu } from './host-menu.js';
import './rounds/index.js';

/** How long the opening titles run before the page reports them done. */
const TITLE_MS = 4800;
const TITLE_MS_REDUCED = 2000;
/** Commentary stays up this long. */
const BANTER_MS = 7000;
/** One highlight card is shown this long before the next. */
const REEL_MS = 6000;
/** Leaderboard rows that fit beside the reveal. */
const BOARD_ROWS = 8;
/** Extra seconds one press of "More time" asks for. */
const MORE_TIME_MS = 5000;

/**
 * @typedef {import('./pictures.js').PictureStore} PictureStore
 * @typedef {import('./sounds.js').MomentSounds} MomentSounds
 * @typedef {'none'|'titles'|'question'|'reveal'|'between'|'tiebreak'|'over'|'bonus'|'bonus_result'} Screen
 */

export class HostGame {
  /**
   * @param {(msg: Record<string, any>) => boolean} send
   * @param {PictureStore} pictures
   * @param {MomentSounds} sounds
   * @param {() => Record<string, any>[]} players the players the lobby last listed whose phones are here
   */
  constructor(send, pictures, sounds, players) {
    this.send = send;
    this.pictures = pictures;
    this.sounds = sounds;
    this.players = players;
    /** The teams in play, as the lobby last listed them (none outside a team game). @type {() => Record<string, any>[]} */
    this.teams = () => [];
    /** @type {Screen} */
    this.screen = 'none';
    /** Whether the game stage is showing instead of the lobby. */
    this.active = false;
    this.paused = false;
    /** The host asked to go back to the lobby: the next lobby takes the screen. */
    this.wants_lobby = false;
    /** The last question shown (the reveal needs its text). @type {Record<string, any>|null} */
    this.question = null;
    /** pid → place at the previous reveal, for the movement arrows. @type {Map<string, number>} */
    this.prev_places = new Map();
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.banter_timer = undefined;
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.titles_timer = undefined;
    /** @type {ReturnType<typeof setInterval>|undefined} */ this.reel_timer = undefined;
    /** @type {ReturnType<typeof setTimeout>[]} */ this.roll_timers = [];
    this.build();
    this.clock = new Countdown((left, fraction) => this.draw_clock(left, fraction));
    /** The bonus rounds' own screens, each taking the messages of its round. */
    this.rounds = new RoundScreens('host', this);
  }

  /** @private */
  build() {
    this.title = el('h1', { class: 'game-title' });
    this.step = el('span', { class: 'game-step', attrs: { id: 'game-step' } });
    this.mute = el('button', { type: 'button', class: 'small', attrs: { id: 'game-mute' }, on: { click: () => this.toggle_mute() } });
    this.pause_button = el('button', { type: 'button', class: 'small', text: '⏸ Pause', attrs: { id: 'game-pause' }, on: { click: () => this.send({ type: 'pause' }) } });
    this.more_button = el('button', { type: 'button', class: 'small', text: '⏳ More time', attrs: { id: 'game-more' }, on: { click: () => this.send({ type: 'extend_reveal', ms: MORE_TIME_MS }) } });
    this.next_button = el('button', { type: 'button', class: 'small', text: '⏭ Next', attrs: { id: 'game-next' }, on: { click: () => this.send({ type: 'next' }) } });
    this.menu = new HostMenu(this.send, this.players, () => { this.wants_lobby = true; });
    this.body = el('div', { class: 'game-body', attrs: { id: 'game-body' } });
    this.banter = el('p', { class: 'banter', attrs: { id: 'game-banter', role: 'status', 'aria-live': 'polite' } });
    this.holding = el('p', { class: 'holding-notice', attrs: { id: 'game-holding', role: 'status', 'aria-live': 'polite' } });
    this.resume_button = el('button', { type: 'button', class: 'primary big-button', text: '▶ Resume', attrs: { id: 'game-resume' }, on: { click: () => this.send({ type: 'resume' }) } });
    this.paused_box = el('div', { class: 'overlay paused-overlay', attrs: { id: 'game-paused', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'paused-title' } }, [
      el('div', { class: 'paused-card panel' }, [
        el('h2', { text: 'Paused', attrs: { id: 'paused-title' } }),
        this.paused_text = el('p', { attrs: { id: 'paused-text' } }),
        this.resume_button,
      ]),
    ]);
    this.paused_box.addEventListener('keydown', (ev) => { if (ev.key === 'Escape') this.send({ type: 'resume' }); });
    this.titles = el('div', { class: 'overlay titles-overlay', attrs: { id: 'game-titles', role: 'status' } });
    this.stage = el('section', { class: 'game-stage', attrs: { id: 'game-stage', 'aria-label': 'Game' } }, [
      el('header', { class: 'game-bar' }, [
        this.title, this.step,
        el('div', { class: 'game-controls' }, [this.mute, this.pause_button, this.more_button, this.next_button, this.menu.button]),
      ]),
      this.body, this.holding, this.banter, this.paused_box, this.titles,
    ]);
    for (const n of [this.stage, this.banter, this.holding, this.paused_box, this.titles]) show(n, false);
    document.body.append(this.stage);
    // A rules card has nothing to pause, hold or skip: the bar's controls step aside for it.
    this.overlays = new Overlays(this.stage, () => this.set_controls());
    this.draw_mute();
    this.set_controls();
  }

  /** @param {string} title the room's title */
  set_title(title) {
    this.title.textContent = title || 'Ploverly';
  }

  /**
   * Handles one message from the server; false when it is not a game message.
   * @param {Record<string, any>} msg
   */
  handle(msg) {
    switch (msg.type) {
      case 'title_sequence': this.show_titles(text(msg.title)); return true;
      case 'countdown':
        this.enter();
        this.hide_titles();
        this.overlays.countdown(num(msg.seconds, 3));
        this.show_between('Get ready…', 'The first question is on its way.');
        return true;
      case 'round_intro': this.enter(); this.overlays.show_flash(msg); return true;
      case 'round_rules': this.enter(); this.overlays.show_rules(msg); return true;
      case 'question': this.show_question(msg); return true;
      case 'progress':
        this.show_progress(num(msg.answered), num(msg.players), Array.isArray(msg.who) ? msg.who.map(text) : null);
        this.rounds.also(msg);
        return true;
      case 'holding': this.show_holding(msg); return true;
      case 'reveal':
        this.show_reveal(msg);
        this.rounds.also(msg);
        return true;
      case 'banter': this.show_banter(text(msg.text)); return true;
      case 'paused': this.set_paused(true); return true;
      case 'resumed':
        this.set_paused(false);
        if (this.screen === 'question' && msg.time !== undefined) this.clock.start(num(msg.time), num(this.question?.time, num(msg.time)));
        return true;
      case 'host_resumed': this.show_host_resumed(msg); return true;
      case 'tiebreaker': this.show_tiebreak(msg); return true;
      case 'game_over': this.show_over(msg); return true;
      case 'toast':
        if (typeof msg.message === 'string') toast(msg.message, msg.level === 'warn' ? 10000 : 6000);
        return true;
      default: return this.rounds.handle(msg);
    }
  }

  /**
   * A lobby arrived. During a game the server also refreshes the lobby (a phone came or went);
   * the game screen stays unless the host asked to go back.
   */
  take_lobby() {
    if (!this.active || this.wants_lobby) this.leave();
  }

  /** Back to the lobby screen (a restart, a stopped game, a new room). */
  leave() {
    this.menu.close();
    this.wants_lobby = false;
    this.active = false;
    this.screen = 'none';
    this.clock.stop();
    this.rounds.stop();
    this.stop_reel();
    this.clear_rolls();
    this.hide_titles();
    this.overlays.clear();
    this.set_paused(false);
    show(this.holding, false);
    show(this.banter, false);
    this.prev_places = new Map();
    document.body.classList.remove('in-game');
    show(this.stage, false);
  }

  /** @private */
  enter() {
    this.wants_lobby = false;
    if (this.active) return;
    this.active = true;
    document.body.classList.add('in-game');
    show(this.stage, true);
  }

  // ---------------------------------------------------------------- titles, notices, controls

  /** @private @param {string} title */
  show_titles(title) {
    this.enter();
    this.prev_places = new Map();
    fill(this.titles, [
      el('div', { class: 'titles-card' }, [
        el('p', { class: 'titles-kicker', text: 'Tonight’s quiz' }),
        el('h2', { class: 'titles-name', text: title || 'Ploverly' }),
        el('p', { class: 'titles-sub', text: 'Phones at the ready!' }),
      ]),
    ]);
    show(this.titles, true);
    this.show_between('', '');
    this.sounds.play('gamestart');
    clearTimeout(this.titles_timer);
    this.titles_timer = setTimeout(() => {
      this.hide_titles();
      this.send({ type: 'titles_done' });
    }, reduced_motion() ? TITLE_MS_REDUCED : TITLE_MS);
  }

  /** @private */
  hide_titles() {
    clearTimeout(this.titles_timer);
    show(this.titles, false);
  }

  /** @private */
  toggle_mute() {
    this.sounds.set_muted(!this.sounds.muted);
    this.draw_mute();
  }

  /** @private */
  draw_mute() {
    const muted = this.sounds.muted;
    // One name for the toggle; aria-pressed says which way it is.
    this.mute.textContent = muted ? '🔇 Mute' : '🔊 Mute';
    this.mute.setAttribute('aria-pressed', muted ? 'true' : 'false');
  }

  /** Shows the controls that make sense on the current screen. @private */
  set_controls() {
    const s = this.screen;
    const rules = Boolean(this.overlays?.rules_showing());
    const focused = [this.pause_button, this.more_button, this.next_button].find((b) => b === document.activeElement);
    show(this.pause_button, (s === 'question' || s === 'reveal') && !this.paused && !rules);
    show(this.more_button, s === 'reveal' && !this.paused && !rules);
    show(this.next_button, (s === 'reveal' || s === 'bonus_result' || (s === 'between' && this.paused)) && !rules);
    // A button that steps aside hands the focus to the bar, not to the page.
    if (focused?.hidden) this.mute.focus();
  }

  /**
   * @private
   * @param {boolean} paused
   * @param {boolean} [after_drop] the pause came from this screen losing its connection
   */
  set_paused(paused, after_drop = false) {
    if (paused && this.paused_text) {
      this.paused_text.textContent = after_drop
        ? 'The big screen lost its connection, so the game paused. Nobody loses any time. Press Resume when everyone is ready.'
        : 'Nobody loses any time while the game is paused.';
    }
    this.paused = paused;
    if (paused) this.clock.freeze();
    const was_hidden = this.paused_box.hidden;
    const had_focus = document.activeElement === this.resume_button;
    show(this.paused_box, paused);
    this.set_controls();
    // Focus goes into the dialog, and back to the bar when it closes.
    if (paused && was_hidden) this.resume_button.focus();
    if (!paused && had_focus && !this.pause_button.hidden) this.pause_button.focus();
  }

  /** @private @param {Record<string, any>} msg */
  show_holding(msg) {
    const name = typeof msg.name === 'string' ? msg.name : '';
    if (!name) { show(this.holding, false); return; }
    const secs = Math.round(num(msg.secs));
    this.holding.textContent = `⏳ Waiting ${secs} seconds for ${name}’s phone to come back…`;
    show(this.holding, true);
  }

  /** @private @param {string} line */
  show_banter(line) {
    if (!line) return;
    this.banter.textContent = line;
    show(this.banter, true);
    clearTimeout(this.banter_timer);
    this.banter_timer = setTimeout(() => show(this.banter, false), BANTER_MS);
  }

  /**
   * A plain card between screens.
   * @private
   * @param {string} heading
   * @param {string} line
   */
  show_between(heading, line) {
    this.set_screen('between');
    fill(this.body, [el('div', { class: 'between' }, [
      heading ? el('h2', { class: 'between-title', text: heading }) : null,
      line ? el('p', { class: 'between-text', text: line }) : null,
    ])]);
  }

  /** @private @param {Screen} screen */
  set_screen(screen) {
    if (screen !== 'question') this.clock.stop();
    if (screen !== 'over') this.stop_reel();
    if (screen !== 'tiebreak') this.clear_rolls();
    this.screen = screen;
    this.body.dataset.screen = screen;
    this.set_controls();
  }

  /** @private @param {Record<string, any>} msg */
  show_host_resumed(msg) {
    this.enter();
    const index = num(msg.index);
    const total = num(msg.total);
    // A bonus round sends its own screen back to a returning big screen: that screen stays.
    const on_round = this.screen === 'bonus' || this.screen === 'bonus_result';
    if (total > 0 && index > 0 && !on_round) this.step.textContent = `Question ${index} of ${total}`;
    if (msg.state !== 'question' && !on_round) {
      const where = text(msg.round) || 'the game';
      this.show_between(`Welcome back — you’re in ${where}`, msg.paused ? 'Press Resume to carry on, or Next to move on.' : 'The game carries on by itself.');
    }
    this.set_paused(Boolean(msg.paused), true);
  }

  // ---------------------------------------------------------------- question

  /** @private @param {Record<string, any>} msg */
  show_question(msg) {
    this.enter();
    this.overlays.clear();
    this.hide_titles();
    show(this.banter, false);
    show(this.holding, false);
    this.question = msg;
    this.set_screen('question');
    const wager = Boolean(msg.wager);
    const label = wager ? 'Wager question' : `Question ${num(msg.index)} of ${num(msg.total)}`;
    this.step.textContent = label;
    const cat = msg.category && typeof msg.category === 'object' ? msg.category : {};
    const cat_text = [text(cat.emoji), text(cat.name)].filter(Boolean).join(' ');
    // A pack with one category often shares its name: say it once.
    const pack = text(cat.pack) && text(cat.pack) !== text(cat.name) ? text(cat.pack) : '';
    const img = picture(msg.image);
    const option_images = list(msg.option_images);
    this.clock_number = el('span', { class: 'clock-number', attrs: { id: 'clock-number' } });
    this.clock_ring = /** @type {SVGCircleElement} */ (document.createElementNS('http://www.w3.org/2000/svg', 'circle'));
    const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    svg.setAttribute('viewBox', '0 0 100 100');
    svg.setAttribute('aria-hidden', 'true');
    const track = document.createElementNS('http://www.w3.org/2000/svg', 'circle');
    for (const c of [track, this.clock_ring]) { c.setAttribute('cx', '50'); c.setAttribute('cy', '50'); c.setAttribute('r', '44'); }
    track.setAttribute('class', 'clock-track');
    this.clock_ring.setAttribute('class', 'clock-ring');
    svg.append(track, this.clock_ring);
    this.answered_text = el('p', { class: 'answered-count', attrs: { id: 'answered-count', 'aria-live': 'polite' } });
    this.answered_faces = el('ul', { class: 'answered-faces', attrs: { 'aria-hidden': 'true' } });
    fill(this.body, [el('div', { class: `q-screen${img ? ' with-image' : ''}` }, [
      el('div', { class: 'q-head' }, [
        el('span', { class: 'q-category', text: cat_text || 'General knowledge' }),
        pack ? el('span', { class: 'q-pack', text: pack }) : null,
      ]),
      el('div', { class: 'q-main' }, [
        img ? el('img', { class: 'q-image', src: img, alt: 'Picture for this question' }) : null,
        el('h2', { class: 'q-text', text: text(msg.text), attrs: { id: 'q-text' } }),
      ]),
      el('ol', { class: `q-options n${list(msg.options).length}`, attrs: { 'aria-label': 'Answers' } }, list(msg.options).map((o, i) => {
        const li = el('li', { class: 'q-option', dataset: { index: i } }, [
          option_badge(i),
          picture(option_images[i]) ? el('img', { class: 'opt-image', src: picture(option_images[i]), alt: '' }) : null,
          el('span', { class: 'opt-text', text: text(o) }),
        ]);
        paint_option(li, i);
        return li;
      })),
      el('div', { class: 'q-foot' }, [
        el('div', { class: 'clock', attrs: { role: 'timer', 'aria-label': 'Time left' } }, [svg, this.clock_number]),
        el('div', { class: 'answered' }, [this.answered_text, this.answered_faces]),
      ]),
    ])]);
    this.show_progress(num(msg.answered), num(msg.players, this.players().length));
    this.draw_faces();
    const time = num(msg.time, 20);
    if (this.paused) {
      this.clock.start(time, time);
      this.clock.freeze();
    } else this.clock.start(time, time);
  }

  /** @private */
  draw_faces() {
    if (!this.answered_faces) return;
    const players = this.players();
    for (const p of players) if (p?.avatar?.haspic && typeof p.pid === 'string') this.pictures.want_avatar(p.pid);
    fill(this.answered_faces, players.slice(0, 40).map((p) => el('li', { dataset: { pid: text(p.pid) } }, [
      render_avatar(p.avatar, { name: text(p.name), photo: this.pictures.photo(text(p.pid)) }),
    ])));
  }

  /** Pictures arrived: redraw the faces on screen. */
  pictures_changed() {
    if (this.screen === 'question') this.draw_faces();
  }

  /**
   * @private
   * @param {number} answered
   * @param {number} players
   * @param {string[]|null} [who] ids of the players who answered, when the server says
   */
  show_progress(answered, players, who = null) {
    if (this.screen !== 'question' || !this.answered_text) return;
    this.answered_text.textContent = `${answered} of ${players} answered`;
    this.answered_text.dataset.answered = String(answered);
    const faces = this.answered_faces ? [...this.answered_faces.children] : [];
    if (who) {
      const done = new Set(who);
      faces.forEach((f) => f.classList.toggle('in', done.has(String(/** @type {HTMLElement} */ (f).dataset.pid))));
    } else {
      // Only a count: light up that many faces.
      faces.forEach((f, i) => f.classList.toggle('in', i < answered));
    }
  }

  /**
   * @private
   * @param {number} left
   * @param {number} fraction
   */
  draw_clock(left, fraction) {
    if (!this.clock_number || !this.clock_ring) return;
    this.clock_number.textContent = String(Math.ceil(left));
    const circumference = 2 * Math.PI * 44;
    this.clock_ring.style.strokeDasharray = String(circumference);
    this.clock_ring.style.strokeDashoffset = String(circumference * (1 - Math.max(0, Math.min(1, fraction))));
    this.clock_ring.classList.toggle('low', left <= 5);
  }

  // ---------------------------------------------------------------- reveal

  /** @private @param {Record<string, any>} msg */
  show_reveal(msg) {
    this.enter();
    this.overlays.clear();
    show(this.holding, false);
    this.set_screen('reveal');
    const correct = num(msg.correct, -1);
    const counts = list(msg.counts).map((c) => num(c));
    const total = Math.max(1, counts.reduce((a, b) => a + b, 0));
    const options = list(msg.options).length ? list(msg.options) : list(this.question?.options);
    const names = list(msg.correct_names).map(text);
    const fact = text(msg.fact);
    const board = list(msg.leaderboard);
    const places = new Map(board.map((r, i) => [text(r.pid), i + 1]));
    const got = names.length === 0 ? 'Nobody got it.'
      : names.length === 1 ? `Only ${names[0]} got it!`
        : `Got it: ${names.length <= 8 ? names.join(', ') : `${names.slice(0, 8).join(', ')} and ${names.length - 8} more`}`;
    fill(this.body, [el('div', { class: 'reveal-screen' }, [
      el('div', { class: 'reveal-left' }, [
        el('h2', { class: 'reveal-q', text: text(this.question?.text) }),
        el('ol', { class: 'reveal-options', attrs: { 'aria-label': 'Answers' } }, options.map((o, i) => {
          const right = i === correct;
          const li = el('li', { class: `reveal-option${right ? ' right' : ' wrong'}`, dataset: { index: i } }, [
            option_badge(i),
            el('span', { class: 'opt-text', text: text(o) }),
            right ? el('span', { class: 'right-mark', text: '✓ Right answer' }) : null,
            el('span', { class: 'opt-count' }, [`${counts[i] ?? 0}`, el('span', { class: 'sr-only', text: ' chose this' })]),
            el('span', { class: 'opt-bar', attrs: { 'aria-hidden': 'true', style: `--share: ${((counts[i] ?? 0) / total).toFixed(3)}` } }),
          ]);
          paint_option(li, i);
          return li;
        })),
        el('p', { class: 'reveal-got', text: got, attrs: { id: 'reveal-got' } }),
        fact ? el('p', { class: 'reveal-fact', attrs: { id: 'reveal-fact' } }, [el('strong', { text: 'Did you know? ' }), fact]) : null,
      ]),
      el('section', { class: 'board', attrs: { 'aria-label': 'Leaderboard' } }, [
        el('h3', { text: msg.last ? 'Final standings' : 'Leaderboard' }),
        this.board_list(board, BOARD_ROWS, true),
      ]),
    ])]);
    this.prev_places = places;
    // The last reveal ends the quiz round: it gets the round's sound instead.
    this.sounds.play(msg.last ? 'roundresult' : 'reveal');
  }

  /**
   * Leaderboard rows, with the movement since the last reveal.
   * @private
   * @param {Record<string, any>[]} board
   * @param {number} rows
   * @param {boolean} movement
   */
  board_list(board, rows, movement) {
    const teams = this.team_totals(board);
    // The team totals take the room of two players' rows.
    const shown = board.slice(0, teams.length ? Math.max(1, rows - 2) : rows);
    for (const r of shown) if (r?.avatar?.haspic) this.pictures.want_avatar(text(r.pid));
    const items = shown.map((r, i) => {
      const pid = text(r.pid);
      const before = this.prev_places.get(pid);
      let move = moved('same', '–', 'no change');
      if (movement && before !== undefined && before !== i + 1) {
        const up = before > i + 1;
        const by = Math.abs(before - (i + 1));
        move = moved(up ? 'up' : 'down', `${up ? '▲' : '▼'}${by}`, `${up ? 'up' : 'down'} ${by}`);
      }
      return el('li', { class: `board-row${r.connected === false ? ' away' : ''}`, dataset: { pid } }, [
        el('span', { class: 'board-place', text: String(i + 1) }),
        render_avatar(r.avatar, { name: text(r.name), photo: this.pictures.photo(pid) }),
        el('span', { class: 'board-name', text: text(r.name) }),
        movement ? move : null,
        el('span', { class: 'board-score', text: points(r.score) }),
      ]);
    });
    if (board.length > shown.length) items.push(el('li', { class: 'board-more muted', text: `and ${board.length - shown.length} more` }));
    const players = el('ol', { class: 'board-list' }, items);
    if (!teams.length) return players;
    return el('div', { class: 'board-lists' }, [
      el('ol', { class: 'team-board', attrs: { 'aria-label': 'Teams' } }, teams.map((t, i) => el('li', {
        class: 'team-board-row', dataset: { team: String(t.id) },
      }, [
        el('span', { class: 'board-place', text: String(i + 1) }),
        el('span', { class: 'board-name', text: `${text(t.emoji)} ${text(t.name)}`.trim() }),
        el('span', { class: 'board-score', text: points(t.score) }),
      ]))),
      players,
    ]);
  }

  /**
   * The teams' totals from a board's rows: each team's members' scores added up, highest
   * first, equal totals in team order (as the server ranks them at the end of the game).
   * @private
   * @param {Record<string, any>[]} board
   */
  team_totals(board) {
    const teams = list(this.teams());
    return teams.map((t) => ({
      ...t,
      score: board.filter((r) => r?.team === t.id).reduce((sum, r) => sum + num(r.score), 0),
    })).sort((a, b) => (b.score - a.score) || (num(a.id) - num(b.id)));
  }

  // ---------------------------------------------------------------- roll-off

  /** @private */
  clear_rolls() {
    for (const t of this.roll_timers) clearTimeout(t);
    this.roll_timers = [];
  }

  /** @private @param {Record<string, any>} msg */
  show_tiebreak(msg) {
    this.enter();
    this.overlays.clear();
    this.set_screen('tiebreak');
    this.step.textContent = 'Tiebreak';
    const players = list(msg.players);
    const winner = text(msg.winner);
    const dice = players.map((p) => {
      for (const x of [p]) if (x?.avatar?.haspic) this.pictures.want_avatar(text(x.pid));
      const roll = el('span', { class: 'roll-number', text: '🎲' });
      const card = el('li', { class: 'roll-card', dataset: { pid: text(p.pid) } }, [
        render_avatar(p.avatar, { name: text(p.name), photo: this.pictures.photo(text(p.pid)), size: 120 }),
        el('span', { class: 'roll-name', text: text(p.name) || '?' }),
        roll,
      ]);
      return { p, card, roll };
    });
    fill(this.body, [el('div', { class: 'tiebreak' }, [
      el('h2', { class: 'tiebreak-line', text: text(msg.line) || 'We have a tie!' }),
      el('ol', { class: 'roll-cards' }, dice.map((d) => d.card)),
      el('p', { class: 'tiebreak-result', attrs: { id: 'tiebreak-result', 'aria-live': 'polite' } }),
    ])]);
    const land = () => {
      for (const d of dice) {
        d.roll.textContent = String(num(d.p.roll));
        d.card.classList.toggle('winner', text(d.p.pid) === winner);
      }
      const w = players.find((p) => text(p.pid) === winner);
      const result = this.body.querySelector('#tiebreak-result');
      if (result) result.textContent = w ? `${text(w.name)} wins the roll-off!` : '';
    };
    if (reduced_motion()) { land(); return; }
    // The dice tumble for a few seconds and then land on the server's rolls.
    for (let t = 0; t < 24; t += 1) {
      this.roll_timers.push(setTimeout(() => {
        for (const d of dice) d.roll.textContent = String(1 + Math.floor(Math.random() * 1000));
      }, t * 120));
    }
    this.roll_timers.push(setTimeout(land, 24 * 120));
  }

  // ---------------------------------------------------------------- podium

  /** @private */
  stop_reel() {
    clearInterval(this.reel_timer);
    this.reel_timer = undefined;
  }

  /** @private @param {Record<string, any>} msg */
  show_over(msg) {
    this.enter();
    this.overlays.clear();
    this.hide_titles();
    show(this.holding, false);
    this.set_screen('over');
    this.set_paused(false);
    // A line about the last question has no place over the podium.
    clearTimeout(this.banter_timer);
    show(this.banter, false);
    this.step.textContent = 'Game over';
    const board = list(msg.leaderboard);
    const teams = msg.team_mode ? list(msg.team_standings) : [];
    const cards = list(msg.highlights).filter((c) => c && typeof c === 'object');
    const rivalry = cards.find((c) => c.type === 'rivalry');
    const reel = cards.filter((c) => c.type !== 'rivalry');
    const season = Array.isArray(msg.season) ? msg.season : null;

    const podium = el('ol', { class: 'podium', attrs: { 'aria-label': 'Podium' } }, board.slice(0, 3).map((r, i) => {
      if (r?.avatar?.haspic) this.pictures.want_avatar(text(r.pid));
      return el('li', { class: `podium-step place-${i + 1}`, dataset: { pid: text(r.pid) } }, [
        i === 0 ? el('span', { class: 'crown', text: '👑', attrs: { 'aria-hidden': 'true' } }) : null,
        render_avatar(r.avatar, { name: text(r.name), photo: this.pictures.photo(text(r.pid)), size: i === 0 ? 140 : 100 }),
        el('span', { class: 'podium-name', text: text(r.name) }),
        el('span', { class: 'podium-score', text: `${points(r.score)} pts` }),
        el('span', { class: 'podium-block', text: ordinal(i + 1) }),
      ]);
    }));
    const rest = board.length > 3 ? el('ol', { class: 'podium-rest', attrs: { start: '4', 'aria-label': 'Everyone else' } }, board.slice(3, 10).map((r, i) => el('li', {}, [
      el('span', { class: 'board-place', text: String(i + 4) }),
      el('span', { class: 'board-name', text: text(r.name) }), el('span', { class: 'board-score', text: points(r.score) }),
    ]))) : null;
    const team_box = teams.length ? el('section', { class: 'team-result panel', attrs: { 'aria-label': 'Teams' } }, [
      el('h3', { text: `${text(teams[0].emoji)} ${text(teams[0].name)} win!`.trim() }),
      el('ol', { class: 'team-result-list' }, teams.map((t) => el('li', {}, [
        el('span', { class: 'team-result-name', text: `${text(t.emoji)} ${text(t.name)}`.trim() }),
        el('span', { class: 'team-result-score', text: points(t.score) }),
      ]))),
    ]) : null;

    this.reel_card = el('article', { class: 'reel-card panel', attrs: { id: 'reel-card', 'aria-live': 'polite' } });
    const side = [
      reel.length ? this.reel_card : null,
      rivalry ? el('article', { class: 'rivalry-card panel', attrs: { id: 'rivalry-card' } }, [
        el('h3', { class: 'card-title', text: text(rivalry.title) }),
        el('p', { class: 'card-headline', text: text(rivalry.headline) }),
        el('p', { class: 'card-caption', text: text(rivalry.caption) }),
      ]) : null,
      season && season.length ? el('section', { class: 'season panel', attrs: { id: 'season-table', 'aria-label': 'Season standings' } }, [
        el('h3', { text: 'Season top ten' }),
        el('table', {}, [
          el('thead', {}, [el('tr', {}, ['#', 'Player', 'Points', 'Games', 'Wins'].map((h) => el('th', { text: h, attrs: { scope: 'col' } })))]),
          el('tbody', {}, season.slice(0, 10).map((s, i) => el('tr', {}, [
            el('td', { text: String(i + 1) }), el('td', { text: text(s.name) }), el('td', { text: points(s.points) }),
            el('td', { text: String(num(s.games)) }), el('td', { text: String(num(s.wins)) }),
          ]))),
        ]),
      ]) : null,
    ];
    fill(this.body, [el('div', { class: 'over-screen' }, [
      el('div', { class: 'over-left' }, [
        el('h2', { class: 'over-title', text: board.length ? `${text(board[0].name)} wins!` : 'Game over' }),
        team_box, podium, rest,
        el('div', { class: 'over-buttons' }, [
          el('button', { type: 'button', class: 'primary', text: '🔁 Play again', attrs: { id: 'play-again' }, on: { click: () => this.send({ type: 'start' }) } }),
          el('button', { type: 'button', text: '🏠 Back to the lobby', attrs: { id: 'back-to-lobby' }, on: { click: () => { this.wants_lobby = true; this.send({ type: 'restart' }); } } }),
        ]),
      ]),
      el('div', { class: 'over-right' }, side),
    ])]);
    let at = 0;
    const draw_card = () => {
      const c = reel[at % reel.length];
      at += 1;
      const img = picture(c.img);
      fill(this.reel_card, [
        el('h3', { class: 'card-title', text: text(c.title) }),
        img ? el('img', { class: 'card-image', src: img, alt: `Drawing: ${text(c.sub)}` }) : null,
        el('p', { class: 'card-headline', text: text(c.headline) }),
        text(c.sub) ? el('p', { class: 'card-sub', text: text(c.sub) }) : null,
        el('p', { class: 'card-caption', text: text(c.caption) }),
        reel.length > 1 ? el('p', { class: 'card-count muted', text: `${(at - 1) % reel.length + 1} of ${reel.length}` }) : null,
      ]);
      this.reel_card.dataset.type = text(c.type);
    };
    if (reel.length) {
      draw_card();
      if (reel.length > 1) this.reel_timer = setInterval(draw_card, REEL_MS);
    }
    this.sounds.play('gameover');
    const clip = typeof msg.winner_clip === 'string' && msg.winner_clip.startsWith('data:audio') ? msg.winner_clip : '';
    if (clip) setTimeout(() => { if (this.screen === 'over') this.sounds.play_url(clip); }, 2500);
  }
}

/**
 * A movement mark: the arrow for the eyes, words for a screen reader.
 * @param {'up'|'down'|'same'} kind
 * @param {string} mark
 * @param {string} words
 */
function moved(kind, mark, words) {
  return el('span', { class: `move ${kind}` }, [el('span', { text: mark, attrs: { 'aria-hidden': 'true' } }), el('span', { class: 'sr-only', text: words })]);
}
