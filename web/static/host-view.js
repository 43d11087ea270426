// @ts-check
/** The host page's screen: owns the DOM and turns clicks into calls on `actions`. */
import { byId, el, fill, show, show_code } from './dom.js';
import { render_avatar } from './avatar.js';
import { SettingsEditor } from './settings-view.js';
import { Dialog } from './dialog.js';
import { toast } from './toast.js';
import { is_away } from './host-state.js';

/** Below this many players the QR code is shown larger. */
const FEW_PLAYERS = 6;

/** The smallest card size the crowded TV steps down to (see host.css). */
const MAX_DENSITY = 5;

/** A name of up to this many characters is shown whole on the TV. */
const WHOLE_NAME = 12;

/** The setup name that stands for a new room's defaults. */
export const DEFAULT_SETUP = '— default settings —';

const TOUR_STEPS = [
  { title: 'Welcome!', text: 'This is the big screen. Put it on the TV so everyone can see the room code.' },
  { title: 'Players join on their phones', text: 'They open the address shown (or scan the QR code) and type the room code. Their avatars appear here as they join.' },
  { title: 'Make it yours', text: 'Open Settings to change the number of questions, the bonus rounds, teams and the theme. Save a setup to use it again another night.' },
  { title: 'Ready?', text: 'When everyone is in, press Start.' },
];

/**
 * @typedef {{
 *   send: (msg: Record<string, any>) => boolean,
 *   settings: (patch: Record<string, any>) => void,
 * }} HostActions
 * @typedef {import('./host-state.js').HostState} HostState
 * @typedef {import('./pictures.js').PictureStore} PictureStore
 */

export class HostView {
  /**
   * @param {HostActions} actions
   * @param {PictureStore} pictures
   */
  constructor(actions, pictures) {
    this.actions = actions;
    this.pictures = pictures;
    this.status = byId('status');
    this.code = byId('room-code');
    this.title = byId('room-title');
    this.join_url = byId('join-url');
    this.qr = /** @type {HTMLImageElement} */ (byId('join-qr'));
    this.alt = byId('alt-addresses');
    this.players = byId('players');
    this.count = byId('player-count');
    this.empty = byId('no-players');
    this.resume_note = byId('resume-note');
    this.drawer = byId('settings-drawer');
    this.setup_select = /** @type {HTMLSelectElement} */ (byId('setup-select'));
    this.setup_name = /** @type {HTMLInputElement} */ (byId('setup-name'));
    this.active_setup = byId('active-setup');
    this.pack_list = byId('pack-list');
    this.pack_notes = byId('pack-notes');
    this.pin_note = byId('pin-note');
    this.tour = byId('tour');
    this.tour_step = 0;
    this.settings_button = byId('open-settings');
    this.drawer_dialog = new Dialog(this.drawer, { on_close: () => this.settings_button.setAttribute('aria-expanded', 'false') });
    this.tour_dialog = new Dialog(this.tour, { on_close: () => this.on_tour_done?.() });
    /** Pid whose kick button is armed (a second press kicks). @type {string|null} */
    this.armed_kick = null;
    /** @type {ReturnType<typeof setTimeout>|undefined} */
    this.disarm_timer = undefined;
    this.qr_src = '';
    /** Whether the host has opened the team pickers and kick buttons. */
    this.editing = false;
    this.edit_button = byId('edit-players');
    this.offline = byId('offline-banner');
    /** Whether this screen has been connected at least once (a first connect is no loss). */
    this.was_open = false;
    /** @type {Record<string, any>|null} */
    this.last_lobby = null;
    window.addEventListener('resize', () => this.fit_players());
    this.editor = new SettingsEditor(this.drawer, (patch) => actions.settings(patch));
    this.build_drawer_nav();
    this.wire();
  }

  /**
   * Links to the drawer's sections, at its top: each one scrolls its section under the drawer's
   * header and puts the focus on the section's heading, so the keyboard carries on from there.
   * @private
   */
  build_drawer_nav() {
    const head = /** @type {HTMLElement} */ (this.drawer.querySelector('.drawer-head'));
    const links = [...this.drawer.querySelectorAll('section.drawer-section')].map((section) => {
      const heading = /** @type {HTMLElement|null} */ (section.querySelector('h3'));
      const link = el('a', { href: `#${section.id}`, text: heading?.textContent ?? section.id });
      link.addEventListener('click', (ev) => {
        ev.preventDefault();
        const gap = section.getBoundingClientRect().top - head.getBoundingClientRect().bottom;
        this.drawer.scrollTop += gap - 8;
        heading?.focus({ preventScroll: true });
      });
      return el('li', {}, [link]);
    });
    fill(byId('drawer-nav'), links);
  }

  /** @private */
  wire() {
    const { send } = this.actions;
    byId('start').addEventListener('click', () => send({ type: 'start' }));
    this.settings_button.setAttribute('aria-expanded', 'false');
    this.settings_button.addEventListener('click', () => {
      if (this.drawer_dialog.is_open()) { this.drawer_dialog.close(); return; }
      this.drawer_dialog.open(this.settings_button, byId('close-settings'));
      this.settings_button.setAttribute('aria-expanded', 'true');
    });
    byId('close-settings').addEventListener('click', () => this.drawer_dialog.close());
    byId('rescan').addEventListener('click', () => send({ type: 'rescan' }));
    byId('redeal').addEventListener('click', () => send({ type: 'set_team' }));
    // Team pickers and kick buttons stay off the TV unless the host asks for them.
    this.edit_button.addEventListener('click', () => {
      this.editing = !this.editing;
      this.edit_button.setAttribute('aria-pressed', String(this.editing));
      this.edit_button.textContent = this.editing ? 'Done editing' : 'Edit players';
      if (this.last_lobby) this.render_players(this.last_lobby);
    });
    byId('setup-save').addEventListener('click', () => {
      const name = this.setup_name.value.trim();
      if (name && name !== DEFAULT_SETUP) send({ type: 'save_setup', name });
    });
    byId('setup-apply').addEventListener('click', () => {
      if (this.setup_select.value) send({ type: 'apply_setup', name: this.setup_select.value });
    });
    byId('setup-delete').addEventListener('click', () => {
      const name = this.setup_select.value;
      if (name && name !== DEFAULT_SETUP) send({ type: 'delete_setup', name });
    });
    this.setup_select.addEventListener('change', () => {
      if (this.setup_select.value !== DEFAULT_SETUP) this.setup_name.value = this.setup_select.value;
    });
    this.qr.addEventListener('error', () => show(this.qr, false));
    this.qr.addEventListener('load', () => show(this.qr, true));
    // One listener for every player card (cards are rebuilt on each lobby).
    this.players.addEventListener('click', (ev) => {
      const button = /** @type {HTMLElement} */ (ev.target).closest('button[data-kick]');
      if (button instanceof HTMLElement) this.kick_pressed(button, String(button.dataset.kick));
    });
    this.players.addEventListener('change', (ev) => {
      const select = /** @type {HTMLElement} */ (ev.target);
      if (!(select instanceof HTMLSelectElement) || !select.dataset.team) return;
      const team = select.value === '' ? null : Number(select.value);
      send({ type: 'set_team', pid: select.dataset.team, team });
    });
    byId('tour-next').addEventListener('click', () => {
      if (this.tour_step < TOUR_STEPS.length - 1) { this.tour_step += 1; this.render_tour(); } else this.end_tour();
    });
    byId('tour-skip').addEventListener('click', () => this.end_tour());
  }

  /**
   * @param {import('./socket.js').SocketStatus} status
   */
  show_status(status) {
    this.status.dataset.status = status;
    this.status.textContent = status === 'open' ? 'connected' : status === 'connecting' ? 'connecting…' : 'not connected';
    if (status === 'open') this.was_open = true;
    show(this.offline, status !== 'open' && this.was_open);
  }

  /** @param {HostState} state */
  show_welcome(state) {
    show_code(this.code, byId('room-code-spoken'), state.code, 'Room code: ');
    if (!state.code) this.code.textContent = '····';
    this.show_address(state);
    // Taking over is news for a moment, not a fixture of the header.
    if (state.adopted) { toast('Took over this room from a host that went away.', 7000); this.note_resume(''); }
    else if (state.resumed) this.note_resume('Welcome back — this is your room.');
    else this.note_resume('');
    // The PIN lets anyone on the internet run this room: it stays hidden until the host asks.
    this.pin = state.pin ?? '';
    this.render_pin(false);
    this.render_screen_links(state);
  }

  /**
   * Links to the scoreboard and the quizmaster's view. The live view's link carries the host
   * token in its fragment, which the browser never sends to the server.
   * @private
   * @param {HostState} state
   */
  render_screen_links(state) {
    const box = byId('screen-links');
    const code = state.code ?? '';
    const token = state.identity?.token ?? '';
    if (!code) { fill(box, []); return; }
    const live = new URLSearchParams({ code });
    if (token) live.set('token', token);
    fill(box, [
      el('a', { class: 'button', text: 'Scoreboard', attrs: { href: `/scoreboard?code=${encodeURIComponent(code)}`, target: '_blank', rel: 'noopener' } }),
      ' ',
      el('a', { class: 'button', text: "Quizmaster's view", attrs: { href: `/live#${live}`, target: '_blank', rel: 'noopener noreferrer' } }),
    ]);
  }

  /**
   * @private
   * @param {boolean} revealed
   */
  render_pin(revealed) {
    if (!this.pin) { fill(this.pin_note, []); return; }
    const button = el('button', {
      type: 'button', class: 'small', text: revealed ? 'Hide the host PIN' : 'Show the host PIN',
      attrs: { 'aria-expanded': String(revealed) },
      on: { click: () => { this.render_pin(!revealed); byId('pin-toggle').focus(); } },
    });
    button.id = 'pin-toggle';
    fill(this.pin_note, [button, revealed ? el('span', { class: 'pin-value', text: ` Host PIN for online mode: ${this.pin}` }) : null]);
  }

  /**
   * @private
   * @param {string} text
   */
  note_resume(text) {
    this.resume_note.textContent = text;
    show(this.resume_note, Boolean(text));
    this.resume_note.dataset.kind = text.startsWith('Took over') ? 'adopted' : 'resumed';
  }

  /** @param {HostState} state */
  show_address(state) {
    if (!state.code) return;
    const url = state.join_url();
    // People type what they read: the address alone (the code is shown big
    // right below); the link and the QR code carry the code as well.
    const typed = (/** @type {string} */ u) => u.replace(/^https?:\/\//, '').replace(/\?.*$/, '');
    this.join_url.textContent = typed(url);
    this.join_url.setAttribute('href', url);
    const src = `/qr?data=${encodeURIComponent(url)}`;
    if (src !== this.qr_src) {
      this.qr_src = src;
      this.qr.src = src;
    }
    const others = state.lan_ips.slice(1).map((ip) => typed(state.join_url(ip)));
    fill(this.alt, others.length ? [el('span', { class: 'muted', text: 'Or: ' }), ...others.map((u) => el('span', { class: 'alt-address', text: u }))] : []);
  }

  /** @param {HostState} state */
  show_lobby(state) {
    const lobby = state.lobby;
    if (!lobby) return;
    const settings = lobby.settings ?? {};
    this.title.textContent = String(settings.title || 'Ploverly');
    document.title = `${settings.title || 'Ploverly'} — big screen`;
    this.show_address(state);
    this.render_age_gate(lobby.age_gate);
    this.render_players(lobby);
    this.render_setups(lobby);
    this.render_packs(lobby);
    this.editor.update(settings, Array.isArray(lobby.packs) ? lobby.packs : [], Array.isArray(lobby.categories) ? lobby.categories : []);
    if (lobby.first_run === true && !state.tour_dismissed && this.tour.hidden) this.start_tour();
  }

  /**
   * Redraws the player cards alone (a phone went away or came back between lobbies).
   * @param {HostState} state
   */
  show_players(state) {
    if (state.lobby) this.render_players(state.lobby);
  }

  /**
   * @param {Record<string, any>} settings
   * @param {HostState} state
   */
  show_settings(settings, state) {
    const lobby = state.lobby ?? {};
    this.editor.update(settings, Array.isArray(lobby.packs) ? lobby.packs : [], Array.isArray(lobby.categories) ? lobby.categories : []);
  }

  /** @param {string[]} names */
  set_themes(names) {
    this.editor.set_themes(names);
  }

  /**
   * @private
   * @param {Record<string, any>} lobby
   */
  render_players(lobby) {
    this.last_lobby = lobby;
    const focus = this.focused_control();
    this.draw_players(lobby);
    this.restore_focus(focus);
    this.fit_players();
  }

  /**
   * Which control of a player card has the focus, so a redraw can give it back.
   * @private
   * @returns {string|null} a selector for the same control in the redrawn list
   */
  focused_control() {
    const active = document.activeElement;
    if (!(active instanceof HTMLElement) || !this.players.contains(active)) return null;
    if (active.dataset.kick) return `button[data-kick="${CSS.escape(active.dataset.kick)}"]`;
    if (active.dataset.team) return `select[data-team="${CSS.escape(active.dataset.team)}"]`;
    return null;
  }

  /**
   * @private
   * @param {string|null} selector
   */
  restore_focus(selector) {
    if (!selector) return;
    const again = this.players.querySelector(selector);
    if (again instanceof HTMLElement) again.focus({ preventScroll: true });
    else this.edit_button.focus({ preventScroll: true });
  }

  /**
   * The TV cannot scroll: cards get smaller, step by step, until the whole room fits.
   * @private
   */
  fit_players() {
    const panel = this.players.parentElement;
    if (!panel) return;
    const names = /** @type {HTMLElement[]} */ ([...this.players.querySelectorAll('.player-name')])
      .filter((n) => [...(n.textContent ?? '')].length <= WHOLE_NAME);
    // With the pickers open the cards are crowded anyway; only the screen's edge counts then.
    const cut = () => !this.editing && names.some((n) => n.scrollWidth > n.clientWidth + 1);
    const overflows = () => panel.scrollHeight > panel.clientHeight + 1 || this.players.scrollWidth > this.players.clientWidth + 1 || cut();
    let density = 0;
    this.players.dataset.density = '0';
    while (overflows() && density < MAX_DENSITY) {
      density += 1;
      this.players.dataset.density = String(density);
    }
  }

  /**
   * @private
   * @param {Record<string, any>} lobby
   */
  draw_players(lobby) {
    const players = Array.isArray(lobby.players) ? lobby.players : [];
    const teams = lobby.team_mode && Array.isArray(lobby.teams) ? lobby.teams : null;
    const away = players.filter(is_away).length;
    this.count.textContent = players.length ? `(${players.length}${away ? ` · ${away} away` : ''})` : '';
    this.players.closest('.host-main')?.classList.toggle('few', players.length < FEW_PLAYERS);
    show(this.empty, players.length === 0);
    show(byId('redeal'), Boolean(teams));
    for (const p of players) if (p?.avatar?.haspic && typeof p.pid === 'string') this.pictures.want_avatar(p.pid);
    show(this.edit_button, players.length > 0);
    this.players.classList.toggle('editing', this.editing);
    if (!teams) {
      this.players.style.removeProperty('--columns');
      this.players.classList.remove('by-team');
      fill(this.players, players.map((p) => this.player_card(p, null)));
      return;
    }
    this.players.classList.add('by-team');
    const standings = new Map((Array.isArray(lobby.team_standings) ? lobby.team_standings : []).map((t) => [t.id, t]));
    const columns = teams.map((team) => {
      const members = players.filter((p) => p.team === team.id);
      const score = standings.get(team.id)?.score;
      return el('li', { class: 'team-column', dataset: { team: team.id } }, [
        el('h3', { class: 'team-head', attrs: { style: `--team-color: ${safe_color(team.color)}` } }, [
          el('span', { class: 'team-name', text: `${team.emoji ?? ''} ${team.name ?? ''}`.trim() }),
          el('span', { class: 'muted team-size', text: score ? `${members.length} · ${score} pts` : String(members.length) }),
        ]),
        el('ul', { class: 'team-members' }, members.map((p) => this.player_card(p, teams))),
      ]);
    });
    const loose = players.filter((p) => !teams.some((t) => t.id === p.team));
    if (loose.length) columns.push(el('li', { class: 'team-column' }, [el('h3', { text: 'No team yet' }), el('ul', { class: 'team-members' }, loose.map((p) => this.player_card(p, teams)))]));
    this.players.style.setProperty('--columns', String(columns.length));
    fill(this.players, columns);
  }

  /**
   * @private
   * @param {Record<string, any>} p
   * @param {Record<string, any>[]|null} teams
   */
  player_card(p, teams) {
    const pid = String(p.pid ?? '');
    const name = el('span', { class: 'player-name', attrs: { title: String(p.name ?? '') } }, [el('bdi', { text: String(p.name ?? '') })]);
    // A dropped phone keeps its card, dimmed and saying so in words, until it is back.
    // The word goes under the name, so the name keeps the whole width of the card.
    const away = is_away(p);
    const card_class = `player-card${away ? ' away' : ''}`;
    const label = away ? el('span', { class: 'away-label' }, [name, el('span', { class: 'away-tag', text: 'away' })]) : name;
    if (!this.editing) {
      return el('li', { class: card_class, dataset: { pid } }, [
        render_avatar(p.avatar, { name: p.name, photo: this.pictures.photo(pid) }), label,
      ]);
    }
    const kick = el('button', {
      class: `danger small${this.armed_kick === pid ? ' armed' : ''}`,
      text: this.armed_kick === pid ? 'Kick?' : '✕',
      attrs: {
        'data-kick': pid, 'data-name': `Remove ${p.name ?? 'player'}`, title: 'Remove from the room',
        'aria-label': this.armed_kick === pid ? `Remove ${p.name ?? 'player'}: press again to confirm` : `Remove ${p.name ?? 'player'}`,
      },
    });
    /** @type {HTMLElement|null} */
    let team_select = null;
    if (teams) {
      const select = /** @type {HTMLSelectElement} */ (el('select', { class: 'team-select', attrs: { 'data-team': pid, 'aria-label': `Team of ${p.name ?? 'player'}` } }, [
        el('option', { value: '', text: 'Auto' }),
        ...teams.map((t) => el('option', { value: String(t.id), text: String(t.name ?? `Team ${t.id + 1}`) })),
      ]));
      select.value = p.team_pinned && p.team !== null && p.team !== undefined ? String(p.team) : '';
      team_select = select;
    }
    return el('li', { class: card_class, dataset: { pid } }, [
      render_avatar(p.avatar, { name: p.name, photo: this.pictures.photo(pid) }),
      label,
      team_select,
      kick,
    ]);
  }

  /**
   * Kicking takes two presses, so a slip of the remote never throws anyone out.
   * @private
   * @param {HTMLElement} button
   * @param {string} pid
   */
  kick_pressed(button, pid) {
    if (this.armed_kick === pid) {
      this.armed_kick = null;
      this.actions.send({ type: 'kick', pid });
      button.disabled = true;
      return;
    }
    for (const b of this.players.querySelectorAll('button.armed')) { b.classList.remove('armed'); b.textContent = '✕'; b.setAttribute('aria-label', String(b.dataset.name)); }
    this.armed_kick = pid;
    button.classList.add('armed');
    button.textContent = 'Kick?';
    button.setAttribute('aria-label', `${button.dataset.name ?? 'Remove'}: press again to confirm`);
    clearTimeout(this.disarm_timer);
    this.disarm_timer = setTimeout(() => {
      if (this.armed_kick !== pid) return;
      this.armed_kick = null;
      button.classList.remove('armed');
      button.textContent = '✕';
      button.setAttribute('aria-label', String(button.dataset.name));
    }, 4000);
  }

  /**
   * Which player's age keeps questions out of the game, so the host knows whom to ask.
   * @private
   * @param {unknown} gate the lobby's `age_gate`: {pid, name, age, held_back} or none
   */
  render_age_gate(gate) {
    const note = byId('age-note');
    const g = gate && typeof gate === 'object' ? /** @type {Record<string, any>} */ (gate) : null;
    const held = Number(g?.held_back) || 0;
    if (!g || held <= 0) { fill(note, []); show(note, false); return; }
    const age = Number(g.age) || 0;
    const count = `${held} question${held === 1 ? '' : 's'}`;
    fill(note, age > 0
      ? [el('strong', { text: String(g.name ?? '') }), ` is ${age}, the youngest here, so ${count} for older players are left out.`]
      : [el('strong', { text: String(g.name ?? '') }), ` gave no age, so only questions for all ages are asked (${count} left out).`]);
    show(note, true);
  }

  /**
   * @private
   * @param {Record<string, any>} lobby
   */
  render_setups(lobby) {
    const names = Array.isArray(lobby.setups) ? lobby.setups.map(String) : [];
    const active = typeof lobby.active_setup === 'string' ? lobby.active_setup : '';
    const key = JSON.stringify(names);
    if (this.setup_select.dataset.names !== key) {
      const keep = this.setup_select.value;
      this.setup_select.dataset.names = key;
      fill(this.setup_select, [DEFAULT_SETUP, ...names].map((n) => el('option', { value: n, text: n })));
      this.setup_select.value = [DEFAULT_SETUP, ...names].includes(keep) ? keep : DEFAULT_SETUP;
    }
    if (active && names.includes(active) && document.activeElement !== this.setup_select) this.setup_select.value = active;
    this.active_setup.textContent = active ? `In use: ${active}` : 'In use: default settings';
  }

  /**
   * @private
   * @param {Record<string, any>} lobby
   */
  render_packs(lobby) {
    const packs = Array.isArray(lobby.packs) ? lobby.packs : [];
    const selected = Array.isArray(lobby.selected_packs) ? lobby.selected_packs.map(String) : [];
    for (const p of packs) if (p?.haslogo && typeof p.id === 'string') this.pictures.want_logo(p.id);
    fill(this.pack_list, packs.length ? packs.map((p) => {
      const logo = this.pictures.logo(String(p.id));
      return el('li', { class: `chip${selected.includes(String(p.id)) ? ' selected' : ''}`, dataset: { pack: String(p.id) } }, [
        logo ? el('img', { class: 'pack-logo', src: logo, alt: '' }) : null,
        el('span', { text: String(p.name ?? p.id) }),
      ]);
    }) : [el('li', { class: 'muted', text: 'No quiz packs are installed.' })]);
    const notes = Array.isArray(lobby.pack_errors) ? lobby.pack_errors.map(String) : [];
    fill(this.pack_notes, notes.map((n) => el('li', { text: n })));
    show(byId('pack-notes-box'), notes.length > 0);
  }

  /** @private */
  start_tour() {
    this.tour_step = 0;
    this.render_tour();
    this.tour_dialog.open(null, byId('tour-next'));
  }

  /** @private */
  render_tour() {
    const step = TOUR_STEPS[this.tour_step];
    byId('tour-title').textContent = step.title;
    byId('tour-text').textContent = step.text;
    byId('tour-count').textContent = `${this.tour_step + 1} / ${TOUR_STEPS.length}`;
    byId('tour-next').textContent = this.tour_step < TOUR_STEPS.length - 1 ? 'Next' : 'Got it';
  }

  /** @private */
  end_tour() {
    this.tour_dialog.close();
  }

  /** Called when the tour is dismissed. @type {(() => void)|undefined} */
  on_tour_done = undefined;

  /**
   * A floating reaction from a phone.
   * @param {string} emoji
   * @param {string} name
   */
  show_reaction(emoji, name) {
    const box = byId('reactions');
    const item = el('div', { class: 'reaction', attrs: { style: `left: ${10 + Math.random() * 80}%` } }, [
      el('span', { class: 'reaction-emoji', text: emoji }), el('span', { class: 'reaction-name', text: name }),
    ]);
    box.append(item);
    setTimeout(() => item.remove(), 3000);
  }
}

/**
 * Only plain hex colours reach a style attribute.
 * @param {unknown} color
 */
function safe_color(color) {
  return typeof color === 'string' && /^#[0-9a-fA-F]{3,8}$/.test(color) ? color : '#888888';
}
