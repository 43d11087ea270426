// @ts-check
/**
 * The game socket shared by the host page and the phones.
 *
 * Opens ws(s)://<host><path>, sends and receives one JSON object per frame, and keeps the link
 * alive by itself: a silence of three heartbeats counts as a dead link (a half-open connection
 * on Wi-Fi gives the browser no close event), so does, for a page that asks (`offline`), the
 * browser saying the device went offline (no message could get through, and waiting out the
 * silence would leave the page looking connected for seconds), and every loss is followed by a
 * reconnect on a backoff table. Each connection attempt gets a generation number so that events
 * from an older, abandoned socket can never reach the page. The page re-establishes its identity
 * in `onOpen` (host_resume, rejoin) after every reconnect.
 */

/** Delays before each reconnect attempt, in ms; the last one repeats. */
export const BACKOFF_MS = [250, 500, 1000, 2000, 4000, 8000];
/** The server's heartbeat period ("hb"). */
export const HEARTBEAT_MS = 4000;
/** Three missed heartbeats: the link is dead. */
export const SILENCE_MS = 3 * HEARTBEAT_MS;
/** A connection that has not opened by then is abandoned and retried. */
export const CONNECT_TIMEOUT_MS = 10000;
/** How often a phone reports that it is still there ("beat"). */
export const BEAT_EVERY_MS = 2000;

/**
 * @typedef {'connecting'|'open'|'idle'} SocketStatus
 * @typedef {{
 *   onOpen?: (socket: GameSocket) => void,
 *   onMessage?: (msg: Record<string, any>, socket: GameSocket) => void,
 *   onStatus?: (status: SocketStatus, socket: GameSocket) => void,
 *   watch?: boolean,
 *   beat?: boolean,
 *   offline?: boolean,
 *   url?: string,
 * }} SocketOptions
 */

export class GameSocket {
  /**
   * @param {string} path e.g. "/ws/host"
   * @param {SocketOptions} [options]
   */
  constructor(path, options = {}) {
    this.path = path;
    this.options = options;
    /** Whether heartbeat silence ends the link (only screens that receive "hb"). */
    this.watching = options.watch ?? true;
    /** @type {WebSocket|null} */
    this.ws = null;
    this.gen = 0;
    this.attempt = 0;
    /** @type {SocketStatus} */
    this.status = 'connecting';
    this.started = false;
    this.opened_at = 0;
    this.last_message_at = 0;
    this.connect_started_at = 0;
    /** `ms` of the last "hb" on this connection, echoed in "beat". @type {number|undefined} */
    this.last_hb_ms = undefined;
    /** How many connections have opened so far (for the page and for tests). */
    this.opens = 0;
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.retry_timer = undefined;
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.silence_timer = undefined;
    /** @type {ReturnType<typeof setTimeout>|undefined} */ this.connect_timer = undefined;
    /** @type {ReturnType<typeof setInterval>|undefined} */ this.beat_timer = undefined;
    this.on_wake = () => { if (this.is_dead()) this.reconnect_now(); };
    this.on_visible = () => { if (document.visibilityState === 'visible') this.on_wake(); };
    // Only where asked: a big screen on the server's own machine still reaches it with the
    // network gone, and dropping that link would pause the game for nothing.
    this.on_offline = () => { if (this.options.offline) this.lost(this.gen); };
  }

  /** Opens the first connection and starts listening for the network coming back. */
  start() {
    if (this.started) return;
    this.started = true;
    window.addEventListener('online', this.on_wake);
    window.addEventListener('offline', this.on_offline);
    document.addEventListener('visibilitychange', this.on_visible);
    this.connect();
  }

  /** Closes the link for good (no reconnect); the status becomes "idle". */
  stop() {
    this.started = false;
    window.removeEventListener('online', this.on_wake);
    window.removeEventListener('offline', this.on_offline);
    document.removeEventListener('visibilitychange', this.on_visible);
    this.gen += 1;
    this.clear_timers();
    if (this.retry_timer !== undefined) clearTimeout(this.retry_timer);
    this.retry_timer = undefined;
    this.discard(this.ws);
    this.ws = null;
    this.set_status('idle');
  }

  /**
   * Sends one message as JSON; false when the link is not open (the message is lost, as the
   * protocol has no retries: the page catches up through its resume on the next open).
   * @param {Record<string, any>} msg
   * @returns {boolean}
   */
  send(msg) {
    const ws = this.ws;
    if (!ws || ws.readyState !== WebSocket.OPEN) return false;
    try {
      ws.send(JSON.stringify(msg));
      return true;
    } catch {
      return false;
    }
  }

  /**
   * Turns the heartbeat watch on or off (a phone receives "hb" only once it has joined).
   * @param {boolean} on
   */
  watch(on) {
    this.watching = on;
    if (!on) {
      if (this.silence_timer !== undefined) clearTimeout(this.silence_timer);
      this.silence_timer = undefined;
    } else if (this.status === 'open') {
      this.last_message_at = Date.now();
      this.arm_silence(this.gen);
    }
  }

  /** @returns {boolean} true when the link is down or has been silent too long */
  is_dead() {
    if (this.status !== 'open') {
      // A connection attempt still in its first seconds is given its chance.
      const connecting = this.ws && this.ws.readyState === WebSocket.CONNECTING
        && Date.now() - this.connect_started_at < CONNECT_TIMEOUT_MS;
      return !connecting;
    }
    return this.watching && Date.now() - this.last_message_at >= SILENCE_MS;
  }

  /** Drops the current link (if any) and connects again at once. */
  reconnect_now() {
    if (!this.started) return;
    if (this.retry_timer !== undefined) clearTimeout(this.retry_timer);
    this.retry_timer = undefined;
    this.connect();
  }

  /** @private */
  url() {
    if (this.options.url) return this.options.url;
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    return `${scheme}//${location.host}${this.path}`;
  }

  /** @private */
  connect() {
    this.gen += 1;
    const gen = this.gen;
    this.clear_timers();
    this.discard(this.ws);
    this.set_status('connecting');
    this.last_hb_ms = undefined;
    this.connect_started_at = Date.now();
    /** @type {WebSocket} */
    let ws;
    try {
      ws = new WebSocket(this.url());
    } catch {
      this.ws = null;
      this.schedule_retry(gen);
      return;
    }
    this.ws = ws;
    this.connect_timer = setTimeout(() => { if (gen === this.gen) this.lost(gen); }, CONNECT_TIMEOUT_MS);
    ws.onopen = () => {
      if (gen !== this.gen) return;
      if (this.connect_timer !== undefined) clearTimeout(this.connect_timer);
      this.connect_timer = undefined;
      this.opens += 1;
      this.opened_at = Date.now();
      this.last_message_at = Date.now();
      this.set_status('open');
      this.arm_silence(gen);
      if (this.options.beat) {
        this.beat_timer = setInterval(() => {
          if (gen !== this.gen) return;
          this.send({ type: 'beat', hb_ms: this.last_hb_ms });
        }, BEAT_EVERY_MS);
      }
      try {
        this.options.onOpen?.(this);
      } catch (err) {
        console.warn('socket open handler failed', err);
      }
    };
    ws.onmessage = (ev) => {
      if (gen !== this.gen) return;
      this.last_message_at = Date.now();
      // A message proves the server really serves us: later drops start the table afresh.
      this.attempt = 0;
      this.arm_silence(gen);
      /** @type {any} */
      let msg;
      try {
        msg = JSON.parse(typeof ev.data === 'string' ? ev.data : '');
      } catch {
        return;
      }
      if (!msg || typeof msg !== 'object' || Array.isArray(msg)) return;
      if (msg.type === 'hb' && typeof msg.ms === 'number') this.last_hb_ms = msg.ms;
      try {
        this.options.onMessage?.(msg, this);
      } catch (err) {
        console.warn('socket message handler failed', err);
      }
    };
    ws.onclose = () => { if (gen === this.gen) this.lost(gen); };
    ws.onerror = () => { if (gen === this.gen) this.lost(gen); };
  }

  /**
   * The link of generation `gen` is gone: forget it and try again after the next backoff step.
   * @private
   * @param {number} gen
   */
  lost(gen) {
    if (gen !== this.gen || !this.started) return;
    this.gen += 1;
    this.clear_timers();
    this.discard(this.ws);
    this.ws = null;
    this.set_status('connecting');
    this.schedule_retry(this.gen);
  }

  /**
   * @private
   * @param {number} gen
   */
  schedule_retry(gen) {
    if (this.retry_timer !== undefined) clearTimeout(this.retry_timer);
    const delay = BACKOFF_MS[Math.min(this.attempt, BACKOFF_MS.length - 1)];
    this.attempt += 1;
    this.retry_timer = setTimeout(() => {
      this.retry_timer = undefined;
      if (gen === this.gen && this.started) this.connect();
    }, delay);
  }

  /**
   * @private
   * @param {number} gen
   */
  arm_silence(gen) {
    if (this.silence_timer !== undefined) clearTimeout(this.silence_timer);
    this.silence_timer = undefined;
    if (!this.watching) return;
    this.silence_timer = setTimeout(() => {
      if (gen === this.gen && this.watching) this.lost(gen);
    }, SILENCE_MS);
  }

  /** @private */
  clear_timers() {
    if (this.silence_timer !== undefined) clearTimeout(this.silence_timer);
    if (this.connect_timer !== undefined) clearTimeout(this.connect_timer);
    if (this.beat_timer !== undefined) clearInterval(this.beat_timer);
    this.silence_timer = this.connect_timer = this.beat_timer = undefined;
  }

  /**
   * Detaches and closes an abandoned socket so none of its events reach the page.
   * @private
   * @param {WebSocket|null} ws
   */
  discard(ws) {
    if (!ws) return;
    ws.onopen = ws.onmessage = ws.onclose = ws.onerror = null;
    try {
      ws.close();
    } catch {
      // already closed
    }
  }

  /**
   * @private
   * @param {SocketStatus} status
   */
  set_status(status) {
    if (this.status === status) return;
    this.status = status;
    try {
      this.options.onStatus?.(status, this);
    } catch (err) {
      console.warn('socket status handler failed', err);
    }
  }
}
