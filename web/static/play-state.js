// @ts-check
/** What a phone knows: who it is in which room (kept across reloads) and the last lobby. */

const IDENTITY_KEY = 'ploverly.play';
const PROFILE_KEY = 'ploverly.profile';

/** Reactions the server accepts. */
export const REACTIONS = ['🎉', '👍', '👏', '💀', '🔥', '😂', '😭', '😮', '🤔', '\u2764\uFE0F'];
export const MAX_PACKS = 2;
export const MAX_CATEGORIES = 3;

/**
 * @typedef {{pid: string, token: string, code: string}} Identity
 * @typedef {{name: string, age: number, avatar: Record<string, any>}} Profile
 * @typedef {'join'|'joining'|'rejoining'|'lobby'|'ended'} Phase
 */

export class PlayState {
  constructor() {
    /** @type {Identity|null} */
    this.identity = read_json(IDENTITY_KEY, (v) => v && typeof v.pid === 'string' && typeof v.token === 'string' && typeof v.code === 'string' && v.token ? v : null);
    /** @type {Profile} */
    this.profile = read_json(PROFILE_KEY, (v) => (v && typeof v.name === 'string' ? { name: v.name, age: Number(v.age) || 0, avatar: v.avatar && typeof v.avatar === 'object' ? v.avatar : {} } : null))
      ?? { name: '', age: 0, avatar: {} };
    /** @type {Phase} */
    this.phase = 'join';
    /** @type {Record<string, any>|null} */
    this.lobby = null;
    /** Whether a victory sound is stored on the server. */
    this.has_clip = false;
  }

  /**
   * The room code the page was opened for: ?code=, else the remembered room.
   * @param {string} search location.search
   */
  wanted_code(search) {
    const q = new URLSearchParams(search).get('code');
    return (q ?? '').trim().toUpperCase();
  }

  /**
   * Whether to rejoin the remembered player rather than show the join form.
   * @param {string} url_code the ?code= of the page ('' when none)
   */
  should_rejoin(url_code) {
    return Boolean(this.identity) && (!url_code || url_code === this.identity?.code);
  }

  /** @param {Record<string, any>} msg a `joined` message */
  take_joined(msg) {
    if (typeof msg.pid !== 'string' || typeof msg.token !== 'string') return;
    this.identity = { pid: msg.pid, token: msg.token, code: String(msg.code ?? this.identity?.code ?? '') };
    write_json(IDENTITY_KEY, this.identity);
    this.phase = 'lobby';
  }

  /** The player is gone from the room (kicked, left, ended): forget it. */
  forget() {
    this.identity = null;
    this.lobby = null;
    try { localStorage.removeItem(IDENTITY_KEY); } catch { /* nothing kept */ }
  }

  /** @param {Profile} profile */
  save_profile(profile) {
    this.profile = profile;
    write_json(PROFILE_KEY, profile);
  }

  /** @param {Record<string, any>} msg */
  take_lobby(msg) {
    this.lobby = msg;
  }
}

/**
 * @template T
 * @param {string} key
 * @param {(v: any) => T|null} check
 * @returns {T|null}
 */
function read_json(key, check) {
  try {
    return check(JSON.parse(localStorage.getItem(key) ?? 'null'));
  } catch {
    return null;
  }
}

/**
 * @param {string} key
 * @param {unknown} value
 */
function write_json(key, value) {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // private mode or full storage: the page still works, it just can't survive a reload
  }
}
