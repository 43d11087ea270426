// @ts-check
/**
 * The phone during a game: countdown, round flashes and rules cards, the question with big
 * answer buttons (held back for the reading time the server asks for), the 50/50, "locked in",
 * the personal reveal, the wait and "missed" notes, the pause, the roll-off and the review at
 * the end. The server decides everything; the phone only shows it and sends the taps.
 */
import { byId, el, fill, show } from './dom.js';
import {
  Countdown, Overlays, option_badge, paint_option, num, points, ordinal, text, list, picture,
} from './game-look.js';
import { RoundScreens } from './rounds/kit.js';
import './rounds/index.js';

/**
 * @typedef {'none'|'ready'|'question'|'reveal'|'wait'|'tiebreak'|'over'|'bonus'|'bonus_result'} PhoneScreen
 * @typedef {{
 *   send: (msg: Record<string, any>) => boolean,
 *   show_game: () => void,
 *   show_lobby: () => void,
 * }} PhoneGameActions
 */

export class PlayGame {
  /** @param {PhoneGameActions} actions */
  constructor(actions) {
    this.actions = actions;
    this.root = byId('screen-game');
    this.root.setAttribute('aria-live', 'polite');
    /** @type {PhoneScreen} */
    this.screen = 'none';
    this.active = false;
    /** A lobby came while the review was showing: offer the way back instead of jumping. */
    this.lobby_ready = false;
    this.paused = false;
    /** @type {Record<string, any>|null} */
    this.question = null;
    /** The option this phone locked in, or null. @type {number|null} */
    this.locked = null;
    /** @type {ReturnType<typeof setInterval>|undefined} */ this.lock_timer = undefined;
    /** @type {HTMLButtonElement[]} */ this.buttons = [];
    this.note = el('div', { class: 'game-note', attrs: { id: 'game-note', role: 'status', 'aria-live': 'polite' } });
    this.holding = el('p', { class: 'holding-notice', attrs: { id: 'phone-holding', role: 'status' } });
    this.paused_box = el('div', { class: 'overlay paused-overlay', attrs: { id: 'phone-paused', role: 'status' } }, [
      el('div', { class: 'paused-card panel' }, [el('h2', { text: '⏸ Paused' }), el('p', { text: 'The host will carry on in a moment. Nobody loses any time.' })]),
    ]);
    this.content = el('div', { class: 'game-content', attrs: { id: 'game-content' } });
    fill(this.root, [this.holding, this.note, this.content]);
    show(this.holding, false);
    show(this.note, false);
    show(this.paused_box, false);
    document.body.append(this.paused_box);
    this.overlays = new Overlays(document.body);
    this.clock = new Countdown((left, fraction) => this.draw_clock(left, fraction));
    /** The bonus rounds' own screens, each taking the messages of its round. */
    const stage = {
      enter: () => this.enter(), content: this.content, overlays: this.overlays,
      /** @param {PhoneScreen} s */ set_screen: (s) => { show(this.holding, false); this.set_screen(s); },
      /** @param {Record<string, any>} m */ send: (m) => this.actions.send(m),
    };
    this.rounds = new RoundScreens('play', stage);
  }

  /**
   * Handles one message from the server; false when it is not a game message.
   * @param {Record<string, any>} msg
   */
  handle(msg) {
    switch (msg.type) {
      case 'countdown':
        this.enter();
        this.show_plain('ready', '🎬', 'Get ready!', 'The first question is coming up.');
        this.overlays.countdown(num(msg.seconds, 3));
        return true;
      case 'round_intro': this.enter(); this.overlays.show_flash(msg); return true;
      case 'round_rules': this.enter(); this.overlays.show_rules(msg); return true;
      case 'question': this.show_question(msg); return true;
      case 'locked': this.show_locked(num(msg.choice, -1)); return true;
      case 'lifeline': this.show_5050(list(msg.removed).map((i) => num(i, -1))); return true;
      case 'lifeline_refused': this.say_below(text(msg.message) || 'The 50/50 can’t be used on this one.'); return true;
      case 'holding': this.show_holding(msg); return true;
      case 'reveal': this.show_reveal(msg); return true;
      case 'wait':
        this.enter();
        this.show_plain('wait', '⏳', text(msg.message) || 'Hang on — the next part is coming up…', '');
        return true;
      case 'missed': this.show_missed(msg); return true;
      case 'paused': this.set_paused(true); return true;
      case 'resumed': this.set_paused(false); return true;
      case 'tiebreaker': this.show_tiebreak(msg); return true;
      case 'game_over': this.show_over(msg); return true;
      default: return this.rounds.handle(msg);
    }
  }

  /**
   * A lobby arrived: whether the phone should show it now. During a game the server also sends
   * lobbies (someone came or went); they never take the screen away from the game.
   */
  take_lobby() {
    if (!this.active) return true;
    if (this.screen === 'over' && !this.lobby_ready) {
      this.lobby_ready = true;
      const box = this.content.querySelector('.over-buttons');
      if (box) box.hidden = false;
    }
    return false;
  }

  /** The player is out of the game screens (lobby, left, removed). */
  leave() {
    this.active = false;
    this.lobby_ready = false;
    this.screen = 'none';
    this.clock.stop();
    this.rounds.stop();
    clearInterval(this.lock_timer);
    this.overlays.clear();
    this.set_paused(false);
    show(this.holding, false);
    show(this.note, false);
  }

  /** @private */
  enter() {
    this.lobby_ready = false;
    if (!this.active) this.active = true;
    this.actions.show_game();
  }

  /** @private @param {PhoneScreen} screen */
  set_screen(screen) {
    if (screen !== 'question') { this.clock.stop(); clearInterval(this.lock_timer); }
    this.screen = screen;
    this.root.dataset.screen = screen;
  }

  /**
   * @private
   * @param {PhoneScreen} screen
   * @param {string} emoji
   * @param {string} title
   * @param {string} line
   */
  show_plain(screen, emoji, title, line) {
    this.set_screen(screen);
    fill(this.content, [el('div', { class: 'plain centered' }, [
      el('p', { class: 'big-emoji', text: emoji, attrs: { 'aria-hidden': 'true' } }),
      el('h1', { class: 'plain-title', text: title }),
      line ? el('p', { class: 'plain-text', text: line }) : null,
    ])]);
  }

  /** @private @param {boolean} paused */
  set_paused(paused) {
    this.paused = paused;
    if (paused) this.clock.freeze();
    else if (this.screen === 'question' && this.locked === null && this.clock.frozen !== null) this.clock.start(this.clock.frozen, this.clock.total);
    show(this.paused_box, paused);
  }

  /** @private @param {Record<string, any>} msg */
  show_holding(msg) {
    const name = typeof msg.name === 'string' ? msg.name : '';
    if (!name) { show(this.holding, false); return; }
    this.holding.textContent = msg.mine
      ? '📶 Everyone is waiting for you — answer now!'
      : `⏳ Waiting a few seconds for ${name}…`;
    this.holding.classList.toggle('mine', Boolean(msg.mine));
    show(this.holding, true);
  }

  /** @private @param {Record<string, any>} msg */
  show_missed(msg) {
    const q = num(msg.questions);
    const par = num(msg.par_questions);
    const credited = num(msg.credited);
    const parts = [`Welcome back! You missed ${q} ${q === 1 ? 'round' : 'rounds'}.`];
    if (par > 0 && credited > 0) parts.push(`You were given ${points(credited)} points to keep you in the game.`);
    else if (msg.policy === 'excused') parts.push('They don’t count against you.');
    else if (msg.policy === 'strict') parts.push('No points for those, sorry.');
    parts.push(`You’re ${ordinal(num(msg.place, 1))} of ${num(msg.of, 1)} with ${points(msg.score)} points.`);
    this.note.textContent = parts.join(' ');
    show(this.note, true);
  }

  // ---------------------------------------------------------------- question

  /** @private @param {Record<string, any>} msg */
  show_question(msg) {
    this.enter();
    this.overlays.clear();
    show(this.holding, false);
    this.question = msg;
    this.locked = null;
    delete this.root.dataset.locked;
    this.set_screen('question');
    const options = list(msg.options);
    const option_images = list(msg.option_images);
    const cat = msg.category && typeof msg.category === 'object' ? msg.category : {};
    const img = picture(msg.image);
    this.lock_line = el('p', { class: 'lock-line', attrs: { id: 'lock-line', 'aria-live': 'polite' } });
    this.below = el('p', { class: 'below-line', attrs: { id: 'below-line', role: 'status' } });
    this.bar = el('div', { class: 'time-bar', attrs: { 'aria-hidden': 'true' } }, [el('span', { class: 'time-fill' })]);
    this.time_text = el('span', { class: 'time-text', attrs: { id: 'time-text' } });
    this.buttons = options.map((o, i) => {
      const b = /** @type {HTMLButtonElement} */ (el('button', {
        type: 'button', class: 'answer', dataset: { index: i },
        on: { click: () => this.answer(i) },
      }, [
        option_badge(i),
        picture(option_images[i]) ? el('img', { class: 'opt-image', src: picture(option_images[i]), alt: '' }) : null,
        el('span', { class: 'opt-text', text: text(o) }),
      ]));
      paint_option(b, i);
      return b;
    });
    this.fifty = /** @type {HTMLButtonElement} */ (el('button', {
      type: 'button', class: 'fifty', text: 'Use your 50/50',
      attrs: { id: 'use-5050' },
      on: { click: () => { if (this.locked === null) this.actions.send({ type: 'lifeline', kind: '5050' }); } },
    }));
    show(this.fifty, Boolean(msg.can_5050) && options.length >= 2);
    const label = msg.wager ? 'Wager question' : `Question ${num(msg.index)} of ${num(msg.total)}`;
    fill(this.content, [el('div', { class: 'phone-q' }, [
      el('div', { class: 'phone-q-head' }, [
        el('span', { class: 'q-category', text: [text(cat.emoji), text(cat.name)].filter(Boolean).join(' ') || 'Trivia' }),
        el('span', { class: 'q-number', text: label }),
      ]),
      msg.wager ? el('p', { class: 'stake-line', text: `Your stake: ${points(msg.stake ?? 100)} points` }) : null,
      img ? el('img', { class: 'q-image', src: img, alt: 'Picture for this question' }) : null,
      el('h1', { class: 'phone-q-text', text: text(msg.text), attrs: { id: 'phone-q-text' } }),
      el('div', { class: 'time-row' }, [this.bar, this.time_text]),
      this.lock_line,
      el('div', { class: `answers n${options.length}`, attrs: { role: 'group', 'aria-label': 'Answers' } }, this.buttons),
      this.fifty,
      this.below,
    ])]);
    const time = num(msg.time, 20);
    this.clock.start(time, time);
    if (this.paused) this.clock.freeze();
    // Reading time: the buttons wake up once the question has been read out.
    const lock = Math.max(0, Math.min(10, Math.round(num(msg.lock))));
    this.hold_buttons(lock);
  }

  /** @private @param {number} secs */
  hold_buttons(secs) {
    clearInterval(this.lock_timer);
    let left = secs;
    const draw = () => {
      const waiting = left > 0;
      for (const b of this.buttons) b.disabled = waiting || this.locked !== null || b.classList.contains('removed');
      if (this.lock_line) {
        this.lock_line.textContent = waiting ? `Read the question… answers open in ${left}` : '';
        this.lock_line.hidden = !waiting;
      }
    };
    draw();
    if (secs <= 0) return;
    this.lock_timer = setInterval(() => {
      left -= 1;
      draw();
      if (left <= 0) clearInterval(this.lock_timer);
    }, 1000);
  }

  /** @private @param {number} i */
  answer(i) {
    if (this.locked !== null || this.screen !== 'question' || this.paused) return;
    const b = this.buttons[i];
    if (!b || b.disabled) return;
    if (!this.actions.send({ type: 'answer', choice: i })) {
      this.say_below('Not connected — tap again in a moment.');
      return;
    }
    b.classList.add('sent');
  }

  /** @private @param {number} choice */
  show_locked(choice) {
    if (this.screen !== 'question') return;
    this.locked = choice;
    clearInterval(this.lock_timer);
    this.buttons.forEach((b, i) => {
      b.disabled = true;
      b.classList.toggle('chosen', i === choice);
      b.setAttribute('aria-pressed', i === choice ? 'true' : 'false');
    });
    if (this.lock_line) this.lock_line.hidden = true;
    if (this.fifty) show(this.fifty, false);
    const letter = this.buttons[choice]?.querySelector('.opt-letter')?.textContent ?? '';
    this.say_below(`🔒 Locked in${letter ? ` — ${letter}` : ''}. Waiting for the others…`);
    this.root.dataset.locked = 'true';
  }

  /** @private @param {number[]} removed */
  show_5050(removed) {
    for (const i of removed) {
      const b = this.buttons[i];
      if (!b) continue;
      b.classList.add('removed');
      b.disabled = true;
      b.setAttribute('aria-label', `${b.querySelector('.opt-letter')?.textContent ?? ''} taken away by the 50/50`);
    }
    if (this.fifty) show(this.fifty, false);
    this.say_below('50/50 used: two answers left.');
  }

  /** @private @param {string} line */
  say_below(line) {
    if (this.below) this.below.textContent = line;
  }

  /**
   * @private
   * @param {number} left
   * @param {number} fraction
   */
  draw_clock(left, fraction) {
    if (!this.bar || !this.time_text) return;
    const fill_bar = /** @type {HTMLElement|null} */ (this.bar.firstElementChild);
    if (fill_bar) fill_bar.style.transform = `scaleX(${Math.max(0, Math.min(1, fraction))})`;
    this.time_text.textContent = `${Math.ceil(left)} s`;
  }

  // ---------------------------------------------------------------- reveal

  /** @private @param {Record<string, any>} msg */
  show_reveal(msg) {
    this.enter();
    this.overlays.clear();
    show(this.holding, false);
    // The welcome-back note has been read by now; the reveal says where the player stands.
    show(this.note, false);
    delete this.root.dataset.locked;
    this.set_screen('reveal');
    const answered = msg.your_choice !== null && msg.your_choice !== undefined;
    const right = Boolean(msg.correct_answer);
    const gained = num(msg.gained);
    const board = list(msg.racers);
    const rank = num(msg.rank, 0);
    const verdict = right ? '✓ Right!' : answered ? '✗ Not this time' : '⌛ No answer';
    const gain_text = gained > 0 ? `+${points(gained)} points` : gained < 0 ? `−${points(-gained)} points` : 'No points this time';
    const fact = text(msg.fact);
    fill(this.content, [el('div', { class: `phone-reveal ${right ? 'right' : answered ? 'wrong' : 'missed'}` }, [
      el('h1', { class: 'reveal-verdict', text: verdict, attrs: { id: 'reveal-verdict' } }),
      el('p', { class: 'reveal-gain', text: gain_text, attrs: { id: 'reveal-gain' } }),
      el('p', { class: 'reveal-answer' }, [el('span', { class: 'muted', text: 'The answer: ' }), el('strong', { text: text(msg.correct_text) })]),
      el('div', { class: 'reveal-stats' }, [
        el('p', { attrs: { id: 'reveal-rank' }, text: rank ? `You’re ${ordinal(rank)} of ${board.length || rank}` : '' }),
        el('p', { text: `${points(msg.score)} points` }),
        num(msg.streak) >= 2 ? el('p', { class: 'streak', text: `🔥 ${num(msg.streak)} in a row` }) : null,
      ]),
      fact ? el('p', { class: 'reveal-fact' }, [el('strong', { text: 'Did you know? ' }), fact]) : null,
    ])]);
  }

  // ---------------------------------------------------------------- roll-off and the end

  /** @private @param {Record<string, any>} msg */
  show_tiebreak(msg) {
    this.enter();
    this.overlays.clear();
    const roll = msg.your_roll === null || msg.your_roll === undefined ? null : num(msg.your_roll);
    if (msg.in_it && roll !== null) {
      this.show_plain('tiebreak', '🎲', `You rolled ${roll}`, msg.you_won ? 'Highest roll — you win the tie!' : 'Not the highest this time.');
    } else {
      this.show_plain('tiebreak', '🎲', 'Roll-off!', 'Two players are tied for first. Watch the big screen.');
    }
    const line = text(msg.line);
    if (line) this.content.querySelector('.plain')?.append(el('p', { class: 'muted', text: line }));
  }

  /** @private @param {Record<string, any>} msg */
  show_over(msg) {
    this.enter();
    this.overlays.clear();
    this.set_paused(false);
    show(this.holding, false);
    this.set_screen('over');
    const rank = num(msg.rank, 0);
    const total = num(msg.total, 0);
    const r = msg.review && typeof msg.review === 'object' ? msg.review : {};
    const team = msg.team_mode && msg.winning_team && typeof msg.winning_team === 'object' ? msg.winning_team : null;
    const mine = msg.team_mode && msg.your_team_meta && typeof msg.your_team_meta === 'object' ? msg.your_team_meta : null;
    /** @type {[string, string][]} */
    const stats = [
      ['Accuracy', `${num(r.accuracy)}% (${num(r.right)} of ${num(r.answered)})`],
      ['Fastest right answer', r.fastest === null || r.fastest === undefined ? '—' : `${num(r.fastest).toFixed(1)} s`],
      ['Best streak', String(num(r.best_streak))],
    ];
    const cat = (/** @type {any} */ c) => (c && typeof c === 'object' ? `${text(c.name)} (${num(c.right)} of ${num(c.of)})` : '');
    if (cat(r.best_category)) stats.push(['Best category', cat(r.best_category)]);
    if (cat(r.worst_category)) stats.push(['Worst category', cat(r.worst_category)]);
    if (num(r.missed) > 0) stats.push(['Missed', String(num(r.missed))]);
    const mistakes = list(r.mistakes);
    const back = el('div', { class: 'over-buttons' }, [
      el('button', { type: 'button', class: 'primary wide', text: 'Back to the lobby', attrs: { id: 'back-lobby' }, on: { click: () => { this.leave(); this.actions.show_lobby(); } } }),
    ]);
    back.hidden = !this.lobby_ready;
    fill(this.content, [el('div', { class: 'phone-over' }, [
      el('p', { class: 'big-emoji', text: rank === 1 ? '🏆' : rank > 0 && rank <= 3 ? '🎉' : '🎈', attrs: { 'aria-hidden': 'true' } }),
      el('h1', { class: 'over-place', attrs: { id: 'over-place' }, text: rank ? `You came ${ordinal(rank)} of ${total || rank}` : 'Game over' }),
      el('p', { class: 'over-score', text: `${points(msg.score)} points` }),
      team ? el('p', { class: 'over-team', text: `${text(team.emoji)} ${text(team.name)} win${mine && mine.name === team.name ? ' — that’s your team!' : '!'}`.trim() }) : null,
      el('section', { class: 'review panel', attrs: { 'aria-label': 'Your game' } }, [
        text(r.verdict) ? el('p', { class: 'verdict', text: text(r.verdict), attrs: { id: 'review-verdict' } }) : null,
        text(r.signoff) ? el('p', { class: 'signoff', text: text(r.signoff), attrs: { id: 'review-signoff' } }) : null,
        el('dl', { class: 'review-stats' }, stats.flatMap(([k, v]) => [el('dt', { text: k }), el('dd', { text: v })])),
        mistakes.length ? el('h2', { text: 'Where it went wrong' }) : el('p', { class: 'muted', text: num(r.answered) ? 'Not a single mistake.' : '' }),
        mistakes.length ? el('ul', { class: 'mistakes', attrs: { id: 'review-mistakes' } }, mistakes.map((m) => el('li', {}, [
          el('p', { class: 'mistake-q', text: text(m.q) }),
          el('p', { class: 'mistake-a' }, [
            el('span', { text: m.yours ? `You said “${text(m.yours)}”. ` : 'No answer. ' }),
            el('strong', { text: `It was “${text(m.correct)}”.` }),
          ]),
        ]))) : null,
      ]),
      back,
    ])]);
  }
}
