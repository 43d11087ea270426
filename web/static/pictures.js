// @ts-check
/**
 * Pictures that travel apart from the lobby: pack logos ("pack_logo") and player photos
 * ("avatar"). Lists only carry `haslogo` / `haspic` markers; the server trickles the pictures
 * after each lobby, and a page asks for a missing one itself (need_logo / need_avatar), once per
 * connection, after giving the trickle a moment to deliver it.
 */

/** How long to wait for the trickle before asking for a marked picture. */
export const ASK_AFTER_MS = 1500;

export class PictureStore {
  /**
   * @param {(msg: Record<string, any>) => boolean} send
   * @param {() => void} on_change called when a picture arrives
   * @param {'id'|'pid'} avatar_key the field need_avatar names the player with
   */
  constructor(send, on_change, avatar_key = 'pid') {
    this.send = send;
    this.on_change = on_change;
    this.avatar_key = avatar_key;
    /** @type {Map<string, string>} */ this.logos = new Map();
    /** @type {Map<string, string>} */ this.photos = new Map();
    /** @type {Set<string>} */ this.asked = new Set();
  }

  /** A new connection: the server forgot what it sent, so anything may be asked for again. */
  reset_asks() {
    this.asked.clear();
  }

  /**
   * Handles "pack_logo" and "avatar" messages; true when the message was one of them.
   * @param {Record<string, any>} msg
   */
  take(msg) {
    if (msg.type === 'pack_logo' && typeof msg.id === 'string' && typeof msg.logo === 'string') {
      if (msg.logo.startsWith('data:image') || msg.logo.startsWith('/')) this.logos.set(msg.id, msg.logo);
      this.on_change();
      return true;
    }
    if (msg.type === 'avatar' && typeof msg.pid === 'string' && msg.avatar && typeof msg.avatar.photo === 'string') {
      this.photos.set(msg.pid, msg.avatar.photo);
      this.on_change();
      return true;
    }
    return false;
  }

  /** @param {string} id */
  logo(id) { return this.logos.get(id); }

  /** @param {string} pid */
  photo(pid) { return this.photos.get(pid); }

  /**
   * Notes a pack entry marked `haslogo`; asks for its logo later if it has not come.
   * @param {string} id
   */
  want_logo(id) {
    this.want(`logo:${id}`, () => this.logos.has(id), { type: 'need_logo', id });
  }

  /**
   * Notes a player marked `haspic`; asks for the photo later if it has not come.
   * @param {string} pid
   */
  want_avatar(pid) {
    this.want(`pic:${pid}`, () => this.photos.has(pid), { type: 'need_avatar', [this.avatar_key]: pid });
  }

  /**
   * @private
   * @param {string} key
   * @param {() => boolean} have
   * @param {Record<string, any>} request
   */
  want(key, have, request) {
    if (have() || this.asked.has(key)) return;
    this.asked.add(key);
    setTimeout(() => {
      if (!have() && !this.send(request)) this.asked.delete(key);
    }, ASK_AFTER_MS);
  }
}
