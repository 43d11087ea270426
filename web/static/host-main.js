// @ts-check
/** The host page: wires the socket, the state and the view together. */
import { GameSocket } from './socket.js';
import { HostState } from './host-state.js';
import { HostView } from './host-view.js';
import { PictureStore } from './pictures.js';
import { apply_theme, load_theme_names } from './theme.js';
import { toast } from './toast.js';
import { HostGame } from './host-game.js';
import { MomentSounds } from './sounds.js';
import { Dialog } from './dialog.js';

const state = new HostState();
const pin = new URLSearchParams(location.search).get('pin') ?? '';

/** Counts timer gaps of more than 2 s (a throttled background tab), reported in client_info. */
let gaps = 0;
let last_tick = Date.now();
setInterval(() => {
  const now = Date.now();
  if (now - last_tick > 2000) gaps += 1;
  last_tick = now;
}, 1000);

function client_info() {
  return { type: 'client_info', hidden: document.hidden, gaps };
}

const socket = new GameSocket('/ws/host', {
  watch: true,
  onOpen: (s) => {
    pictures.reset_asks();
    // The first message decides: our own room back by token, or (anything else) adoption or a
    // new room. Sent at once so the server never waits out its 6-second limit.
    const first = state.identity
      ? { type: 'host_resume', code: state.identity.code, token: state.identity.token }
      : client_info();
    if (pin) Object.assign(first, { pin });
    s.send(first);
  },
  onMessage: (msg) => handle(msg),
  onStatus: (status) => view.show_status(status),
});

const pictures = new PictureStore((m) => socket.send(m), () => {
  if (state.lobby) view.show_lobby(state);
  game.pictures_changed();
}, 'pid');
const sounds = new MomentSounds();
const game = new HostGame((m) => socket.send(m), pictures, sounds, () => state.present_players());
game.teams = () => (state.lobby?.team_mode && Array.isArray(state.lobby.teams) ? state.lobby.teams : []);

const view = new HostView({
  send: (m) => socket.send(m),
  settings: (patch) => socket.send({ type: 'settings', settings: patch }),
}, pictures);
view.on_tour_done = () => {
  state.tour_dismissed = true;
  socket.send({ type: 'tour_done' });
};

/** @param {Record<string, any>} msg */
function handle(msg) {
  if (pictures.take(msg)) return;
  switch (msg.type) {
    case 'welcome':
      state.take_welcome(msg);
      view.show_welcome(state);
      if (!state.resumed) game.leave();
      break;
    case 'lobby':
      state.take_lobby(msg);
      apply_theme(state.settings.theme);
      view.show_lobby(state);
      game.set_title(String(state.settings.title || ''));
      game.take_lobby();
      break;
    case 'settings_set':
      if (msg.settings && typeof msg.settings === 'object') {
        state.take_settings(msg.settings);
        apply_theme(msg.settings.theme);
        view.show_settings(msg.settings, state);
      }
      break;
    case 'packs_reloaded':
      toast(`Packs reloaded: ${Number(msg.count) || 0} quiz pack${Number(msg.count) === 1 ? '' : 's'}.`);
      break;
    case 'presence':
      if (msg.state === 'away') toast(`${msg.name ?? 'A player'}’s phone dropped out.`);
      else if (msg.state === 'back') toast(`${msg.name ?? 'A player'} is back (${Number(msg.seconds) || 0}s away).`);
      if (state.take_presence(msg.pid, msg.state)) view.show_players(state);
      break;
    case 'react':
      if (typeof msg.emoji === 'string') view.show_reaction(msg.emoji, String(msg.name ?? ''));
      break;
    case 'aborted':
      game.leave();
      toast(msg.reason === 'empty' ? 'The game was stopped: every phone left.' : 'The game was stopped.', 7000);
      break;
    case 'error':
      if (typeof msg.message === 'string') toast(msg.message, 6000);
      break;
    default:
      game.handle(msg);
      break;
  }
}

document.addEventListener('visibilitychange', () => {
  socket.send(client_info());
  gaps = 0;
});

load_theme_names().then((names) => view.set_themes(names));
sounds.load();

// A phone that opens /host by mistake must not take over the room: a small screen with no room of
// its own asks first, before it connects at all.
const check = document.getElementById('big-screen-check');
if (check && !state.identity && window.matchMedia('(max-width: 700px)').matches) {
  const ask = new Dialog(check, { escape: false });
  const yes = /** @type {HTMLElement} */ (document.getElementById('big-screen-yes'));
  ask.open(null, yes);
  yes.addEventListener('click', () => { ask.close(); socket.start(); }, { once: true });
} else {
  socket.start();
}

// For the browser tests and for debugging from the console.
Object.assign(window, { ploverly_host: { state, socket, game, sounds } });
