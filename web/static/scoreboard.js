// @ts-check
/**
 * The audience's scoreboard: a read-only second screen. It names its room once and is then sent
 * a fresh snapshot whenever the standings change; it never sends anything that could change the
 * game.
 */
import { GameSocket } from './socket.js';
import { el, byId, fill, show, show_code } from './dom.js';
import { render_avatar } from './avatar.js';
import { apply_theme } from './theme.js';
import { list, num, points, text } from './game-look.js';

const CODE = /^[A-Z2-9]{4}$/;

/** @param {string} raw */
function clean_code(raw) {
  return raw.trim().toUpperCase().replace(/\s+/g, '');
}

let code = clean_code(new URLSearchParams(location.search).get('code') ?? '');
let had_snapshot = false;
/** @type {GameSocket|null} */
let socket = null;

function ask_for_code(message = '') {
  show(byId('ask'), true);
  show(byId('board-screen'), false);
  byId('ask-error').textContent = message;
  /** @type {HTMLInputElement} */ (byId('code-input')).value = code;
  byId('code-input').focus();
}

byId('ask-form').addEventListener('submit', (ev) => {
  ev.preventDefault();
  const typed = clean_code(/** @type {HTMLInputElement} */ (byId('code-input')).value);
  if (!CODE.test(typed)) {
    byId('ask-error').textContent = 'A room code is four letters and numbers, as on the big screen.';
    return;
  }
  code = typed;
  history.replaceState(null, '', `/scoreboard?code=${encodeURIComponent(code)}`);
  open();
});

function open() {
  socket?.stop();
  show(byId('ask'), false);
  show(byId('board-screen'), true);
  show_code(byId('sb-code'), byId('sb-code-spoken'), code, 'Room code ');
  socket = new GameSocket('/ws/scoreboard', {
    // Scoreboards get no heartbeat: silence between games is normal.
    watch: false,
    onOpen: (s) => s.send({ code }),
    onMessage: (msg) => handle(msg),
    onStatus: (status) => {
      if (status === 'connecting' && had_snapshot) byId('sb-phase').textContent = 'Reconnecting…';
    },
  });
  socket.start();
}

/** @param {Record<string, any>} msg */
function handle(msg) {
  if (msg.type === 'error') {
    socket?.stop();
    if (had_snapshot) {
      // The room went away while we were showing it: keep its last standings on screen.
      const ended = byId('sb-ended');
      ended.textContent = `The game in room ${code} has ended. These were the last standings.`;
      show(ended, true);
      byId('sb-phase').textContent = 'Game ended';
    } else {
      ask_for_code(`${text(msg.message) || 'No game with that code.'} Check the code on the big screen.`);
    }
    return;
  }
  if (msg.type === 'scoreboard') render(msg);
}

/**
 * @param {Record<string, any>} r a leaderboard, team or standings row
 * @param {number} place
 * @param {boolean} with_avatar
 */
function row(r, place, with_avatar) {
  return el('li', { class: `screen-row${r.connected === false ? ' away' : ''}` }, [
    el('span', { class: 'row-place', text: String(place) }),
    with_avatar ? render_avatar(r.avatar, { name: text(r.name) }) : null,
    el('span', { class: 'row-name', text: text(r.name) }),
    el('span', { class: 'row-score', text: points(r.score) }),
  ]);
}

/** @param {Record<string, any>} msg */
function render(msg) {
  had_snapshot = true;
  apply_theme(msg.theme);
  const title = text(msg.title) || 'Ploverly';
  byId('sb-title').textContent = title;
  document.title = `${title} — Scoreboard`;
  byId('sb-phase').textContent = text(msg.phase);
  const q = msg.question;
  byId('sb-question').textContent = q && typeof q === 'object' && num(q.total) > 0
    ? `· Question ${num(q.index)} of ${num(q.total)}` : '';
  show(byId('sb-ended'), false);

  const board = list(msg.leaderboard);
  const rows = byId('sb-board');
  // Forty players fit without scrolling: a long board flows into columns.
  rows.dataset.columns = board.length > 24 ? '3' : board.length > 10 ? '2' : '1';
  fill(rows, board.map((r, i) => row(r, i + 1, true)));
  show(byId('sb-empty'), board.length === 0);

  const teams = Array.isArray(msg.teams) ? msg.teams : null;
  show(byId('sb-teams-panel'), Boolean(teams && teams.length));
  if (teams) {
    fill(byId('sb-teams'), teams.map((t, i) => el('li', { class: 'screen-row team-row' }, [
      el('span', { class: 'row-place', text: String(i + 1) }),
      el('span', { class: 'row-emoji', text: text(t.emoji), attrs: { 'aria-hidden': 'true' } }),
      el('span', { class: 'row-name', text: text(t.name) }),
      el('span', { class: 'row-members muted', text: `${num(t.members)} ${num(t.members) === 1 ? 'player' : 'players'}` }),
      el('span', { class: 'row-score', text: points(t.score) }),
    ])));
  }

  const games = num(msg.games_played);
  byId('sb-games').textContent = games === 0 ? 'No games finished yet tonight.'
    : `${games} ${games === 1 ? 'game' : 'games'} played tonight.`;
  const night = list(msg.room_standings).slice(0, 10);
  fill(byId('sb-night'), night.map((r, i) => {
    const item = row(r, i + 1, false);
    item.append(el('span', { class: 'row-members muted', text: `${num(r.games)} ${num(r.games) === 1 ? 'game' : 'games'}` }));
    return item;
  }));
}

if (CODE.test(code)) open();
else ask_for_code();
