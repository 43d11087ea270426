// @ts-check
/** The phone page: wires the socket, the state and the screens together. */
import { GameSocket } from './socket.js';
import { PlayState } from './play-state.js';
import { PlayView } from './play-view.js';
import { PictureStore } from './pictures.js';
import { apply_theme } from './theme.js';
import { keep_awake, let_sleep } from './wakelock.js';
import { toast } from './toast.js';
import { PlayGame } from './play-game.js';

const state = new PlayState();
const url_code = state.wanted_code(location.search);
/** A join typed while the link was down, sent as soon as it opens. @type {Record<string, any>|null} */
let pending_join = null;

const socket = new GameSocket('/ws/play', {
  // Unbound sockets get no heartbeat: watch for silence only once we are a player.
  watch: false,
  beat: true,
  // A phone's network going away is the link going away: say so at once, not after the silence.
  offline: true,
  onOpen: (s) => {
    pictures.reset_asks();
    if (state.identity && (state.phase === 'lobby' || state.phase === 'rejoining')) {
      state.phase = 'rejoining';
      s.send({ type: 'rejoin', code: state.identity.code, token: state.identity.token });
    } else if (pending_join) {
      s.send(pending_join);
    }
  },
  onMessage: (msg) => handle(msg),
  onStatus: (status) => {
    view.show_status(status);
    // Only a phone that is in a room has anything to lose; the join form just waits.
    view.show_offline(status !== 'open' && (state.phase === 'lobby' || state.phase === 'rejoining' || game.active));
  },
});

// A picture that arrives redraws the lobby, but never pulls the phone out of a game screen.
const pictures = new PictureStore((m) => socket.send(m), () => { if (state.lobby && state.phase === 'lobby' && !game.active) view.show_lobby(state); }, 'pid');

const view = new PlayView({
  join: (form) => {
    state.save_profile({ name: form.name, age: form.age, avatar: form.avatar });
    const msg = { type: 'join', code: form.code, name: form.name, age: form.age, avatar: form.avatar };
    // The same room again: hand in the old token so the server gives us our place back.
    if (state.identity && state.identity.code === form.code) Object.assign(msg, { token: state.identity.token });
    state.phase = 'joining';
    view.set_joining(true);
    pending_join = msg;
    socket.send(msg);
  },
  pick_packs: (ids) => socket.send({ type: 'pick_packs', packs: ids }),
  pick_categories: (ids) => socket.send({ type: 'pick_categories', categories: ids }),
  react: (emoji) => socket.send({ type: 'react', emoji }),
  leave: () => {
    if (!socket.send({ type: 'leave' })) toast('Not connected — try again in a moment.');
  },
  clip: (data) => {
    if (!socket.send({ type: 'victory_clip', data })) view.clip_status('Not connected — try again in a moment.');
  },
  again: () => show_join(''),
  reclaim: () => {
    // This tab takes the player back from the other one (which is told in turn).
    state.phase = 'rejoining';
    view.show_wait('Getting back into your game…');
    socket.start();
  },
}, pictures);

const game = new PlayGame({
  send: (m) => socket.send(m),
  show_game: () => view.show_screen('game'),
  show_lobby: () => { if (state.lobby) view.show_lobby(state); else view.show_wait('Loading the lobby…'); },
});

/** @param {string} error */
function show_join(error) {
  game.leave();
  state.phase = 'join';
  pending_join = null;
  // On the form the socket is bound to nobody, and the server sends it no heartbeat.
  socket.watch(false);
  view.set_joining(false);
  view.show_join_error(error);
  view.show_screen('join');
}

/**
 * The player is no longer in the room.
 * @param {string} emoji
 * @param {string} title
 * @param {string} text
 */
function gone(emoji, title, text) {
  state.forget();
  game.leave();
  state.phase = 'ended';
  socket.watch(false);
  let_sleep();
  view.show_message(emoji, title, text);
}

/** @param {Record<string, any>} msg */
function handle(msg) {
  if (pictures.take(msg)) return;
  switch (msg.type) {
    case 'joined':
      pending_join = null;
      view.set_joining(false);
      state.take_joined(msg);
      // The server brings a returning phone to its screen (question, wait or lobby); whatever
      // game screen this page still shows is from before the link went down.
      game.leave();
      socket.watch(true);
      keep_awake();
      view.show_offline(false);
      if (msg.name_taken) toast(`Someone here is already called ${state.profile.name || 'that'} — add a letter so people can tell you apart.`, 7000);
      if (!state.lobby) view.show_wait('You’re in! Loading the lobby…');
      break;
    case 'join_error': {
      const text = typeof msg.message === 'string' ? msg.message : 'Could not join.';
      pending_join = null;
      view.set_joining(false);
      if (msg.retry) {
        state.forget();
        show_join(text);
      } else if (state.phase === 'rejoining') {
        // The room is gone (a restart or the end of the night): never offer its code again.
        const ended = state.identity?.code ?? '';
        gone('🏁', text, 'Ask the host for the new room code to play again.');
        forget_code(ended);
      } else {
        show_join(text);
      }
      break;
    }
    case 'lobby':
      if (state.phase !== 'lobby') break; // a late lobby for a socket we already gave up
      tell_team_change(state.lobby, msg);
      state.take_lobby(msg);
      apply_theme(msg.settings?.theme);
      if (game.take_lobby()) view.show_lobby(state);
      break;
    case 'victory_saved':
      state.has_clip = Boolean(msg.has);
      view.show_clip_saved(state.has_clip);
      break;
    case 'kicked':
      gone('🚪', 'You were removed from the game', 'The host took you out of this room. You can join again with the room code.');
      break;
    case 'left':
      gone('👋', 'You left the game', 'Thanks for playing! You can join again any time.');
      break;
    case 'replaced':
      // Another tab of this phone has the player now. Stop here rather than reconnect and take
      // the player back, which would start the two tabs fighting for ever.
      socket.stop();
      game.leave();
      state.phase = 'ended';
      view.show_offline(false);
      view.show_message('📱', 'This game is open in another tab', 'You are playing in another tab or window now.', true);
      break;
    case 'host_left':
      gone('📺', 'The game has closed', 'The big screen closed this room.');
      break;
    default:
      game.handle(msg);
      break;
  }
}

/**
 * A player moved to another team (by the host, or a new deal) is told so in words, not only by
 * the banner changing colour.
 * @param {Record<string, any>|null} before
 * @param {Record<string, any>} after
 */
function tell_team_change(before, after) {
  if (!before?.team_mode || !after.team_mode) return;
  const was = before.your_team;
  const now = after.your_team;
  if (typeof was !== 'number' || typeof now !== 'number' || was === now) return;
  const name = String(after.your_team_meta?.name ?? '').trim();
  toast(name ? `You’re now on team ${name}.` : 'You’re on a new team.', 6000);
}

/**
 * A code the server said has ended is not put in front of the player again.
 * @param {string} code
 */
function forget_code(code) {
  if (!code) return;
  view.clear_code();
  if (state.wanted_code(location.search) === code) {
    const url = new URL(location.href);
    url.searchParams.delete('code');
    history.replaceState(null, '', url.pathname + url.search + url.hash);
  }
}

view.prefill(state.profile, url_code || state.identity?.code || '');
if (state.should_rejoin(url_code)) {
  state.phase = 'rejoining';
  view.show_wait('Getting back into your game…');
} else {
  show_join('');
}
socket.start();

// For the browser tests and for debugging from the console.
Object.assign(window, { ploverly_play: { state, socket, game } });
