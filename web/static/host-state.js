// @ts-check
/** What the host page knows: its room (kept across reloads) and what the server last said. */

const STORAGE_KEY = 'ploverly.host';

/**
 * @typedef {{code: string, token: string}} HostIdentity
 * @typedef {Record<string, any>} Lobby
 */

export class HostState {
  constructor() {
    /** @type {HostIdentity|null} */
    this.identity = load_identity();
    this.code = this.identity?.code ?? '';
    /** @type {string[]} */
    this.lan_ips = [];
    this.pin = '';
    this.resumed = false;
    this.adopted = false;
    /** @type {Lobby|null} */
    this.lobby = null;
    /** Set once the tour has been dismissed on this page. */
    this.tour_dismissed = false;
  }

  /**
   * Takes a `welcome`: the room this page now hosts, remembered for the next reload.
   * @param {Record<string, any>} msg
   */
  take_welcome(msg) {
    this.code = String(msg.code ?? '');
    this.lan_ips = Array.isArray(msg.lan_ips) ? msg.lan_ips.map(String) : [];
    this.pin = typeof msg.host_pin === 'string' ? msg.host_pin : '';
    this.resumed = Boolean(msg.resumed);
    this.adopted = Boolean(msg.adopted);
    if (this.code && typeof msg.host_token === 'string') {
      this.identity = { code: this.code, token: msg.host_token };
      save_identity(this.identity);
    }
  }

  /**
   * Takes a lobby: the server's whole truth replaces what the page had.
   * @param {Lobby} msg
   */
  take_lobby(msg) {
    this.lobby = msg;
    if (Array.isArray(msg.lan_ips) && msg.lan_ips.length) this.lan_ips = msg.lan_ips.map(String);
  }

  /**
   * Takes a "presence" announcement: the player's card looks away until the phone is back. The
   * next lobby replaces this with the server's own view.
   * @param {unknown} pid
   * @param {unknown} presence "away" or "back"
   * @returns {boolean} whether a listed player changed
   */
  take_presence(pid, presence) {
    const players = Array.isArray(this.lobby?.players) ? this.lobby.players : [];
    const player = players.find((p) => p && p.pid === pid);
    if (!player || (presence !== 'away' && presence !== 'back')) return false;
    const away = presence === 'away';
    if (is_away(player) === away) return false;
    player.away = away;
    if (!away) player.connected = true;
    return true;
  }

  /**
   * The players whose phones are with us now, for the game screens' faces and counts.
   * @returns {Record<string, any>[]}
   */
  present_players() {
    const players = Array.isArray(this.lobby?.players) ? this.lobby.players : [];
    return players.filter((p) => p && !is_away(p));
  }

  /**
   * Replaces the settings after "settings_set".
   * @param {Record<string, any>} settings
   */
  take_settings(settings) {
    if (this.lobby) this.lobby = { ...this.lobby, settings };
  }

  /** @returns {Record<string, any>} */
  get settings() {
    return this.lobby?.settings ?? {};
  }

  /**
   * The address players type: http://<best LAN address>:<port>/play?code=XXXX.
   * @param {string} [ip]
   */
  join_url(ip = this.lan_ips[0]) {
    const host = ip || location.hostname;
    const port = location.port ? `:${location.port}` : '';
    return `${location.protocol}//${host}${port}/play?code=${encodeURIComponent(this.code)}`;
  }
}

/**
 * Whether a listed player is away: its phone dropped, or went silent.
 * @param {Record<string, any>} player
 */
export function is_away(player) {
  return player.away === true || player.connected === false;
}

/** @returns {HostIdentity|null} */
function load_identity() {
  try {
    const raw = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null');
    if (raw && typeof raw.code === 'string' && typeof raw.token === 'string' && raw.token) return raw;
  } catch {
    // unreadable storage: a fresh room
  }
  return null;
}

/** @param {HostIdentity} identity */
function save_identity(identity) {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(identity));
  } catch {
    // storage full or blocked: the room just won't survive a reload
  }
}
