// @ts-check
/**
 * The extra read-only screens (scoreboard, live view): open the socket, name the room in the
 * first message, and say honestly whether the link is up. These screens get no heartbeat, so
 * only a closed socket counts as a lost link.
 */
import { GameSocket } from './socket.js';
import { byId, show } from './dom.js';
import { apply_theme } from './theme.js';

/**
 * @param {string} path "/ws/scoreboard" or "/ws/live"
 */
export function start_screen(path) {
  const status = byId('status');
  const form = /** @type {HTMLFormElement} */ (byId('code-form'));
  const input = /** @type {HTMLInputElement} */ (byId('code-input'));
  const error = byId('screen-error');
  const code_label = byId('screen-code');
  const room_title = byId('screen-title');
  let code = (new URLSearchParams(location.search).get('code') ?? '').trim().toUpperCase();
  /** @type {GameSocket|null} */
  let socket = null;

  /** @param {'connecting'|'open'|'idle'} s */
  const set_status = (s) => {
    status.dataset.status = s;
    status.textContent = s === 'open' ? 'connected' : s === 'connecting' ? 'connecting…' : 'not connected';
  };

  const connect = () => {
    code_label.textContent = code;
    show(form, false);
    error.textContent = '';
    socket = new GameSocket(path, {
      watch: false,
      onOpen: (s) => { s.send({ type: 'hello', code }); },
      onStatus: (s) => set_status(s),
      onMessage: (msg, s) => {
        if (msg.type === 'error') {
          // The server closes the socket after this; stop rather than knock on a closed door.
          s.stop();
          set_status('idle');
          error.textContent = typeof msg.message === 'string' ? msg.message : 'Could not open that room.';
          show(form, true);
          return;
        }
        if (typeof msg.title === 'string') room_title.textContent = msg.title;
        if (typeof msg.theme === 'string') apply_theme(msg.theme);
      },
    });
    socket.start();
  };

  form.addEventListener('submit', (ev) => {
    ev.preventDefault();
    code = input.value.trim().toUpperCase();
    if (code.length === 4) connect();
  });

  if (code) connect();
  else { set_status('idle'); show(form, true); }
}
