// @ts-check
/**
 * Moment sounds on the big screen: the files the host put into the content folder's moment
 * folders (listed by the server), one picked at random per moment, never while muted. The mute
 * choice is kept across reloads.
 */

const MUTE_KEY = 'ploverly.mute';

export class MomentSounds {
  constructor() {
    /** moment key → sound URLs. @type {Map<string, string[]>} */
    this.by_moment = new Map();
    this.muted = read_mute();
    /** @type {HTMLAudioElement|null} */
    this.playing = null;
    /** The moments asked for so far, newest last, muted or not (for the tests and debugging). @type {string[]} */
    this.played = [];
    /** How many sounds actually started. */
    this.started = 0;
  }

  /** Fetches the listing; a page without it simply stays quiet. */
  async load() {
    try {
      const res = await fetch('/api/content/soundboard');
      if (!res.ok) return;
      const entries = await res.json();
      if (!Array.isArray(entries)) return;
      for (const e of entries) {
        if (!e || typeof e.moment !== 'string' || typeof e.url !== 'string' || !e.url.startsWith('/media/')) continue;
        const urls = this.by_moment.get(e.moment) ?? [];
        urls.push(e.url);
        this.by_moment.set(e.moment, urls);
      }
    } catch {
      // no listing: no sounds
    }
  }

  /** @param {string} moment e.g. "reveal", "roundresult", "gameover" */
  play(moment) {
    this.played.push(moment);
    const urls = this.by_moment.get(moment);
    if (!urls?.length) return;
    this.play_url(urls[Math.floor(Math.random() * urls.length)]);
  }

  /** Plays a sound by address (a moment file or a data: clip). @param {string} url */
  play_url(url) {
    if (this.muted) return;
    try {
      const audio = new Audio(url);
      this.playing = audio;
      this.started += 1;
      // Autoplay may be refused until someone has touched the page: stay quiet then.
      audio.play().catch(() => {});
    } catch {
      // no audio on this machine
    }
  }

  /** @param {boolean} muted */
  set_muted(muted) {
    this.muted = muted;
    if (muted && this.playing) this.playing.pause();
    try { localStorage.setItem(MUTE_KEY, muted ? '1' : '0'); } catch { /* not kept */ }
  }
}

function read_mute() {
  try { return localStorage.getItem(MUTE_KEY) === '1'; } catch { return false; }
}
