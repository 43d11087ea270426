// @ts-check
/** The phone's screens: owns the DOM and reports what the player does through `actions`. */
import { byId, el, fill, show, show_code } from './dom.js';
import { render_avatar, draw_parts, part_index, PART_COUNTS, FACE_NAMES, HAT_NAMES, BG_COLORS, BODY_COLORS, random_parts } from './avatar.js';
import { shrink_photo } from './photo.js';
import { can_record, record_clip, blob_to_data_url, clip_problem } from './recorder.js';
import { REACTIONS, MAX_PACKS, MAX_CATEGORIES } from './play-state.js';

/**
 * @typedef {{
 *   join: (form: {code: string, name: string, age: number, avatar: Record<string, any>}) => void,
 *   pick_packs: (ids: string[]) => void,
 *   pick_categories: (ids: string[]) => void,
 *   react: (emoji: string) => void,
 *   leave: () => void,
 *   clip: (data: string|null) => void,
 *   again: () => void,
 *   reclaim: () => void,
 * }} PlayActions
 * @typedef {import('./play-state.js').PlayState} PlayState
 * @typedef {import('./pictures.js').PictureStore} PictureStore
 */

const PARTS = /** @type {const} */ ([
  ['face', 'Face', (/** @type {number} */ i) => FACE_NAMES[i]],
  ['hat', 'Hat', (/** @type {number} */ i) => HAT_NAMES[i]],
]);

/** Colours are picked by sight from swatches; the names are for screen readers. */
const SWATCHES = /** @type {const} */ ([
  ['bg', 'Colour', BG_COLORS, ['Red', 'Blue', 'Mint', 'Yellow', 'Purple', 'Orange', 'Teal', 'Pink', 'Lime', 'Indigo']],
  ['body', 'Skin', BODY_COLORS, ['Light', 'Fair', 'Tan', 'Brown', 'Dark', 'Yellow', 'Sky', 'Green', 'Pink', 'Lavender']],
]);

export class PlayView {
  /**
   * @param {PlayActions} actions
   * @param {PictureStore} pictures
   */
  constructor(actions, pictures) {
    this.actions = actions;
    this.pictures = pictures;
    this.screens = ['join', 'wait', 'lobby', 'message', 'game'].map((n) => byId(`screen-${n}`));
    this.status = byId('status');
    this.code = /** @type {HTMLInputElement} */ (byId('join-code'));
    this.name = /** @type {HTMLInputElement} */ (byId('join-name'));
    this.age = /** @type {HTMLInputElement} */ (byId('join-age'));
    this.join_error = byId('join-error');
    this.join_button = /** @type {HTMLButtonElement} */ (byId('join-button'));
    /** @type {Record<string, any>} */
    this.parts = random_parts();
    /** @type {string|null} */
    this.photo = null;
    this.wire();
  }

  /** @private */
  wire() {
    byId('join-form').addEventListener('submit', (ev) => {
      ev.preventDefault();
      const code = this.code.value.trim().toUpperCase();
      if (code.length !== 4) { this.show_join_error('Type the 4-character room code from the big screen.'); return; }
      const age = Math.max(0, Math.min(120, Math.trunc(Number(this.age.value) || 0)));
      this.show_join_error('');
      this.actions.join({ code, name: this.name.value.trim(), age, avatar: this.avatar() });
    });
    this.code.addEventListener('input', () => {
      const clean = this.code.value.toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 4);
      if (clean !== this.code.value) this.code.value = clean;
    });
    const photo_input = /** @type {HTMLInputElement} */ (byId('photo-input'));
    photo_input.addEventListener('change', async () => {
      const file = photo_input.files?.[0];
      photo_input.value = '';
      if (!file) return;
      byId('photo-error').textContent = '';
      try {
        this.photo = await shrink_photo(file);
      } catch (err) {
        byId('photo-error').textContent = err instanceof Error ? err.message : 'That picture could not be used.';
      }
      this.render_avatar_maker();
    });
    byId('photo-clear').addEventListener('click', () => { this.photo = null; this.render_avatar_maker(); });

    fill(byId('reactions'), REACTIONS.map((emoji) => el('button', { type: 'button', text: emoji, attrs: { 'aria-label': `React ${emoji}` }, on: { click: () => this.actions.react(emoji) } })));
    byId('leave').addEventListener('click', () => this.actions.leave());
    byId('message-again').addEventListener('click', () => this.actions.again());
    byId('message-reclaim').addEventListener('click', () => this.actions.reclaim());

    byId('pack-picks').addEventListener('click', (ev) => this.toggle_pick(ev, 'pack-picks', MAX_PACKS, this.actions.pick_packs));
    byId('category-picks').addEventListener('click', (ev) => this.toggle_pick(ev, 'category-picks', MAX_CATEGORIES, this.actions.pick_categories));

    const record = /** @type {HTMLButtonElement} */ (byId('clip-record'));
    show(record, can_record());
    /** @type {(() => void)|null} */
    let stop = null;
    record.addEventListener('click', async () => {
      if (stop) { stop(); return; }
      try {
        const data = await record_clip((s) => {
          stop = s;
          record.textContent = '⏹ Stop';
          this.clip_status('Recording… (up to 4 seconds)');
        });
        this.send_clip(data);
      } catch {
        this.clip_status('The microphone could not be used.');
      } finally {
        stop = null;
        record.textContent = '🎙 Record';
      }
    });
    const file = /** @type {HTMLInputElement} */ (byId('clip-file'));
    file.addEventListener('change', async () => {
      const f = file.files?.[0];
      file.value = '';
      if (!f) return;
      try {
        this.send_clip(await blob_to_data_url(f));
      } catch (err) {
        this.clip_status(err instanceof Error ? err.message : 'The sound could not be read.');
      }
    });
    byId('clip-clear').addEventListener('click', () => this.actions.clip(null));
  }

  /**
   * @private
   * @param {string} data
   */
  send_clip(data) {
    const problem = clip_problem(data);
    if (problem) { this.clip_status(problem); return; }
    this.clip_status('Saving…');
    this.actions.clip(data);
  }

  /** @param {string} text */
  clip_status(text) {
    byId('clip-status').textContent = text;
  }

  /** @param {boolean} has */
  show_clip_saved(has) {
    this.clip_status(has ? 'Saved — this plays if you win.' : 'No victory sound.');
    show(byId('clip-clear'), has);
  }

  /**
   * @private
   * @param {Event} ev
   * @param {string} box_id
   * @param {number} max
   * @param {(ids: string[]) => void} send
   */
  toggle_pick(ev, box_id, max, send) {
    const button = /** @type {HTMLElement} */ (ev.target).closest('button[data-id]');
    if (!(button instanceof HTMLButtonElement) || button.disabled) return;
    const box = byId(box_id);
    const chosen = [...box.querySelectorAll('button[aria-pressed="true"]')].map((b) => String(/** @type {HTMLElement} */ (b).dataset.id));
    const id = String(button.dataset.id);
    let next = chosen.includes(id) ? chosen.filter((x) => x !== id) : [...chosen, id];
    // Past the limit the oldest choice makes room for the new one.
    if (next.length > max) next = next.slice(next.length - max);
    send(next);
  }

  /** @returns {Record<string, any>} the avatar to join with */
  avatar() {
    return this.photo ? { photo: this.photo } : { ...this.parts };
  }

  /** @param {import('./play-state.js').Profile} profile @param {string} code */
  prefill(profile, code) {
    if (code) this.code.value = code;
    if (profile.name) this.name.value = profile.name;
    if (profile.age) this.age.value = String(profile.age);
    const a = profile.avatar ?? {};
    if (typeof a.photo === 'string' && a.photo.startsWith('data:image')) this.photo = a.photo;
    else if (['bg', 'body', 'face', 'hat'].every((k) => typeof a[k] === 'number')) this.parts = { bg: a.bg, body: a.body, face: a.face, hat: a.hat };
    this.render_avatar_maker();
  }

  /** @private */
  render_avatar_maker() {
    fill(byId('avatar-preview'), [this.photo ? render_avatar({ photo: this.photo }) : el('span', { class: 'avatar' }, [draw_parts(this.parts)])]);
    show(byId('photo-clear'), Boolean(this.photo));
    const pickers = byId('part-pickers');
    show(pickers, !this.photo);
    const active = document.activeElement;
    const refocus = active instanceof HTMLElement && pickers.contains(active) ? active.dataset.focus : undefined;
    const swatches = SWATCHES.map(([key, label, colours, names]) => {
      const index = part_index(this.parts[key], colours.length);
      return el('div', { class: 'swatch-row', attrs: { role: 'group', 'aria-label': label } }, [
        el('span', { class: 'swatch-label', text: label }),
        ...colours.map((colour, i) => el('button', {
          type: 'button', class: 'swatch',
          attrs: { 'aria-label': names[i], 'aria-pressed': String(i === index), style: `background: ${colour}`, 'data-focus': `${key}-${i}` },
          on: { click: () => { this.parts[key] = i; this.render_avatar_maker(); } },
        })),
      ]);
    });
    fill(pickers, [...swatches, ...PARTS.map(([key, label, describe]) => {
      const count = PART_COUNTS[key];
      const index = part_index(this.parts[key], count);
      const step = (/** @type {number} */ d) => () => { this.parts[key] = (index + d + count) % count; this.render_avatar_maker(); };
      return el('div', { class: 'part-picker', dataset: { part: key } }, [
        el('button', { type: 'button', text: '◀', attrs: { 'aria-label': `Previous ${label.toLowerCase()}`, 'data-focus': `${key}-prev` }, on: { click: step(-1) } }),
        el('span', { text: `${label}: ${describe(index)}` }),
        el('button', { type: 'button', text: '▶', attrs: { 'aria-label': `Next ${label.toLowerCase()}`, 'data-focus': `${key}-next` }, on: { click: step(1) } }),
      ]);
    })]);
    // A pick redraws the maker: the focus stays on the control that was pressed.
    if (refocus) pickers.querySelector(`[data-focus="${refocus}"]`)?.focus();
  }

  /** @param {'join'|'wait'|'lobby'|'message'|'game'} name */
  show_screen(name) {
    for (const s of this.screens) show(s, s.id === `screen-${name}`);
  }

  /** @param {string} text */
  show_join_error(text) {
    this.join_error.textContent = text;
  }

  /** @param {boolean} busy */
  set_joining(busy) {
    this.join_button.disabled = busy;
    this.join_button.textContent = busy ? 'Joining…' : 'Join';
  }

  /** @param {string} text */
  show_wait(text) {
    byId('wait-text').textContent = text;
    this.show_screen('wait');
  }

  /**
   * @param {string} emoji
   * @param {string} title
   * @param {string} text
   * @param {boolean} [reclaim] offer "Use this tab instead" rather than joining again
   */
  show_message(emoji, title, text, reclaim = false) {
    show(byId('message-reclaim'), reclaim);
    show(byId('message-again'), !reclaim);
    byId('message-emoji').textContent = emoji;
    byId('message-title').textContent = title;
    byId('message-text').textContent = text;
    this.show_screen('message');
  }

  /** @param {import('./socket.js').SocketStatus} status */
  show_status(status) {
    this.status.dataset.status = status;
    this.status.textContent = status === 'open' ? 'connected' : status === 'connecting' ? 'connecting…' : 'not connected';
  }

  /**
   * A phone that lost its link says so across the top and holds its controls until it is back.
   * @param {boolean} offline
   */
  show_offline(offline) {
    show(byId('offline-bar'), offline);
    const main = byId('play-main');
    main.classList.toggle('offline', offline);
    main.setAttribute('aria-busy', String(offline));
    // Held, not taken away: what was disabled before stays disabled after.
    for (const c of main.querySelectorAll('button, input, select, textarea')) {
      const control = /** @type {HTMLButtonElement} */ (c);
      if (offline && !control.disabled) { control.disabled = true; control.dataset.offline = '1'; }
      else if (!offline && control.dataset.offline) { control.disabled = false; delete control.dataset.offline; }
    }
  }

  /** Empties the room code field (the code it held belongs to a room that has ended). */
  clear_code() {
    this.code.value = '';
  }

  /** @param {PlayState} state */
  show_lobby(state) {
    const lobby = state.lobby;
    if (!lobby) return;
    const settings = lobby.settings ?? {};
    const title = String(settings.title || 'Ploverly');
    byId('play-title').textContent = title;
    document.title = title;
    const players = Array.isArray(lobby.players) ? lobby.players : [];
    const me = players.find((p) => p.pid === lobby.you);
    show_code(byId('lobby-code'), byId('lobby-code-spoken'), String(lobby.code ?? state.identity?.code ?? ''), 'Room code: ');
    byId('me-name').textContent = String(me?.name ?? state.profile.name ?? '');
    fill(byId('me-avatar'), [render_avatar(me?.avatar ?? {}, { name: me?.name, photo: this.pictures.photo(String(lobby.you)) })]);

    const banner = byId('team-banner');
    const meta = lobby.your_team_meta;
    if (lobby.team_mode && meta && typeof meta === 'object') {
      banner.textContent = `${meta.emoji ?? ''} You’re on team ${meta.name ?? ''}`.trim();
      banner.style.background = typeof meta.color === 'string' && /^#[0-9a-fA-F]{3,8}$/.test(meta.color) ? meta.color : '';
      show(banner, true);
    } else show(banner, false);

    byId('lobby-count').textContent = `(${players.length})`;
    for (const p of players) if (p?.avatar?.haspic && typeof p.pid === 'string') this.pictures.want_avatar(p.pid);
    fill(byId('lobby-players'), players.map((p) => el('li', { class: p.pid === lobby.you ? 'you' : '', dataset: { pid: String(p.pid) } }, [
      render_avatar(p.avatar, { name: p.name, photo: this.pictures.photo(String(p.pid)) }),
      el('span', { class: 'name' }, [el('bdi', { text: String(p.name ?? '') }), p.pid === lobby.you ? ' (you)' : null]),
    ])));

    const override = Boolean(lobby.override_enabled);
    show(byId('override-note'), override);
    const packs = Array.isArray(lobby.packs) ? lobby.packs : [];
    const my_packs = Array.isArray(lobby.your_packs) ? lobby.your_packs.map(String) : [];
    for (const p of packs) if (p?.haslogo && typeof p.id === 'string') this.pictures.want_logo(p.id);
    fill(byId('pack-picks'), packs.length ? packs.map((p) => {
      const logo = this.pictures.logo(String(p.id));
      return el('button', { type: 'button', class: 'pick', disabled: override, dataset: { id: String(p.id) }, attrs: { 'aria-pressed': my_packs.includes(String(p.id)) ? 'true' : 'false' } }, [
        logo ? el('img', { src: logo, alt: '' }) : null, el('span', { text: String(p.name ?? p.id) }),
      ]);
    }) : [el('span', { class: 'muted', text: 'No quiz packs are installed on the big screen.' })]);

    const cats = Array.isArray(lobby.your_available_categories) ? lobby.your_available_categories : [];
    const my_cats = Array.isArray(lobby.your_categories) ? lobby.your_categories.map(String) : [];
    fill(byId('category-picks'), cats.length ? cats.map((c) => {
      const id = String(typeof c === 'object' && c ? c.id : c);
      const label = typeof c === 'object' && c ? `${c.emoji ?? ''} ${c.name ?? id}`.trim() : id;
      return el('button', { type: 'button', class: 'pick', disabled: override, dataset: { id }, attrs: { 'aria-pressed': my_cats.includes(id) ? 'true' : 'false' }, text: label });
    }) : [el('span', { class: 'muted', text: my_packs.length ? 'These packs have no categories to pick.' : 'Pick a pack to see its categories, or leave it to chance.' })]);

    this.show_screen('lobby');
  }
}
