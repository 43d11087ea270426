// @ts-check
/**
 * The quizmaster's live view: who has answered and how fast, accuracy, points by round, drops,
 * and what is on the big screen with the tally of answers. It shows right answers, so it opens
 * only with the host's credential: the big screen's link carries the host token in the address's
 * fragment (never sent to the server in a request line), or the person types the room's PIN. The
 * server sends a snapshot every 0.7 s; this page sends nothing after its first message.
 */
import { GameSocket } from './socket.js';
import { el, byId, fill, show, show_code } from './dom.js';
import { apply_theme } from './theme.js';
import { list, num, option_badge, points, text } from './game-look.js';

const CODE = /^[A-Z2-9]{4}$/;
const STORE = 'ploverly.live';

/** @typedef {{ code: string, token?: string, pin?: string }} Credential */

/** The credential from the link's fragment, else from this tab's earlier visit. @returns {Credential|null} */
function read_credential() {
  const frag = new URLSearchParams(location.hash.slice(1));
  const code = (frag.get('code') ?? '').trim().toUpperCase();
  if (CODE.test(code) && (frag.get('token') || frag.get('pin'))) {
    /** @type {Credential} */
    const cred = { code };
    if (frag.get('token')) cred.token = frag.get('token') ?? '';
    else cred.pin = frag.get('pin') ?? '';
    // Keep it out of the address bar, the history and anything copied from there.
    history.replaceState(null, '', '/live');
    save(cred);
    return cred;
  }
  try {
    const saved = JSON.parse(sessionStorage.getItem(STORE) ?? 'null');
    if (saved && CODE.test(saved.code) && (saved.token || saved.pin)) return saved;
  } catch { /* nothing kept */ }
  return null;
}

/** @param {Credential} cred */
function save(cred) {
  try { sessionStorage.setItem(STORE, JSON.stringify(cred)); } catch { /* private mode */ }
}

function forget() {
  try { sessionStorage.removeItem(STORE); } catch { /* private mode */ }
}

let cred = read_credential();
let had_snapshot = false;
/** @type {GameSocket|null} */
let socket = null;

function ask(message = '') {
  show(byId('ask'), true);
  show(byId('live-screen'), false);
  byId('ask-error').textContent = message;
  if (cred) /** @type {HTMLInputElement} */ (byId('code-input')).value = cred.code;
  byId('code-input').focus();
}

byId('ask-form').addEventListener('submit', (ev) => {
  ev.preventDefault();
  const code = /** @type {HTMLInputElement} */ (byId('code-input')).value.trim().toUpperCase();
  const pin = /** @type {HTMLInputElement} */ (byId('pin-input')).value.trim();
  if (!CODE.test(code)) { byId('ask-error').textContent = 'A room code is four letters and numbers, as on the big screen.'; return; }
  if (!/^\d{6}$/.test(pin)) { byId('ask-error').textContent = 'The host PIN is six digits, shown on the big screen behind “Show PIN”.'; return; }
  cred = { code, pin };
  save(cred);
  open();
});

function open() {
  if (!cred) return ask();
  const first = /** @type {Credential} */ ({ ...cred });
  socket?.stop();
  show(byId('ask'), false);
  show(byId('live-screen'), true);
  show_code(byId('lv-code'), byId('lv-code-spoken'), first.code, 'Room code ');
  socket = new GameSocket('/ws/live', {
    watch: false,
    onOpen: (s) => s.send(first),
    onMessage: (msg) => handle(msg),
    onStatus: (status) => {
      if (status === 'connecting' && had_snapshot) byId('lv-state').textContent = 'Reconnecting…';
    },
  });
  socket.start();
}

/** @param {Record<string, any>} msg */
function handle(msg) {
  if (msg.type === 'error') {
    socket?.stop();
    const words = text(msg.message);
    if (had_snapshot && words === 'No game with that code.') {
      const ended = byId('lv-ended');
      ended.textContent = `The game in room ${cred?.code ?? ''} has ended. This was its last state.`;
      show(ended, true);
      byId('lv-state').textContent = 'Game ended';
      return;
    }
    forget();
    ask(words || 'The quizmaster\'s view could not be opened.');
    return;
  }
  if (msg.type === 'live') render(msg);
}

/** @param {unknown} v seconds, or nothing */
function secs(v) {
  return typeof v === 'number' && Number.isFinite(v) ? `${v.toFixed(2)} s` : '—';
}

/** @param {Record<string, any>} q */
function question_view(q) {
  const options = list(q.options);
  const tally = list(q.tally);
  const answer = typeof q.answer === 'number' ? q.answer : null;
  const total = tally.reduce((a, b) => a + num(b), 0);
  const most = Math.max(1, ...tally.map((t) => num(t)));
  const bars = options.map((o, i) => {
    const count = num(tally[i]);
    const right = i === answer;
    return el('li', { class: `tally-row${right ? ' right' : ''}` }, [
      el('span', { class: 'tally-letter' }, [option_badge(i)]),
      el('span', { class: 'tally-text' }, [text(o), right ? el('span', { class: 'tally-right', text: ' ✓ right answer' }) : null]),
      el('span', { class: 'tally-bar', attrs: { 'aria-hidden': 'true' } }, [
        el('span', { class: 'tally-fill', attrs: { style: `width: ${(count / most) * 100}%` } }),
      ]),
      el('span', { class: 'tally-count', text: `${count}`, attrs: { 'aria-label': `${count} ${count === 1 ? 'answer' : 'answers'}` } }),
    ]);
  });
  return [
    el('p', { class: 'live-q-text', text: text(q.text) }),
    q.note ? el('p', { class: 'muted', text: text(q.note) }) : null,
    options.length ? el('ol', { class: 'tally', attrs: { 'aria-label': `Answers so far: ${total}` } }, bars) : null,
  ];
}

/** @param {Record<string, any>} by points per round */
function by_round(by) {
  if (!by || typeof by !== 'object') return '—';
  const parts = Object.entries(by).filter(([, v]) => num(v) !== 0).map(([k, v]) => `${k} ${points(v)}`);
  return parts.length ? parts.join(' · ') : '—';
}

/** @param {Record<string, any>} msg */
function render(msg) {
  had_snapshot = true;
  apply_theme(msg.theme);
  const title = text(msg.title) || 'Ploverly';
  byId('lv-title').textContent = title;
  byId('lv-state').textContent = text(msg.state_label);
  const r = msg.round && typeof msg.round === 'object' ? msg.round : {};
  const where = r.index && r.total ? ` · Question ${num(r.index)} of ${num(r.total)}` : '';
  byId('lv-round').textContent = r.label ? `· ${text(r.label)}${where}` : '';
  byId('lv-clock').textContent = typeof r.secs_left === 'number' ? `· ${Math.ceil(r.secs_left)} s left` : '';
  show(byId('lv-ended'), false);

  byId('lv-answered').textContent = `${num(msg.answered)} of ${num(msg.present)} present have answered`;
  const q = msg.question && typeof msg.question === 'object' ? msg.question : null;
  fill(byId('lv-question'), q ? question_view(q) : [el('p', { class: 'muted', text: 'Nothing to answer right now.' })]);

  const kinds = list(msg.round_kinds);
  fill(byId('lv-kinds'), kinds.length ? kinds.map((k) => el('li', {}, [
    el('span', { text: text(k.label) }), ' ', el('strong', { text: secs(k.mean) }),
  ])) : [el('li', { class: 'muted', text: 'No answers yet.' })]);
  byId('lv-policy').textContent = msg.away_policy ? `Away policy: ${text(msg.away_policy)}` : '';

  const labels = new Map(kinds.map((k) => [text(k.id), text(k.label)]));
  fill(byId('lv-players'), list(msg.players).map((p) => {
    const points_by = p.points_by_round && typeof p.points_by_round === 'object' ? p.points_by_round : {};
    const named = Object.fromEntries(Object.entries(points_by).map(([k, v]) => [labels.get(k) ?? k, v]));
    return el('tr', { class: p.presence === 'away' ? 'away' : '', dataset: { pid: text(p.pid) } }, [
      el('td', { text: String(num(p.place)) }),
      el('th', { text: text(p.name), attrs: { scope: 'row' } }),
      el('td', { class: 'num', text: points(p.score) }),
      el('td', { text: p.presence === 'away' ? 'away' : p.presence === 'unsteady' ? 'unsteady' : 'here' }),
      el('td', { text: p.answered ? '✓ yes' : 'no' }),
      el('td', { class: 'num', text: secs(p.secs) }),
      el('td', { class: 'num', text: typeof p.accuracy === 'number' ? `${p.accuracy}%` : '—' }),
      el('td', { class: 'num', text: secs(p.avg_secs) }),
      el('td', { text: by_round(named) }),
      el('td', { class: 'num', text: `${num(p.missed)} (${num(p.par)})` }),
      el('td', { class: 'num', text: String(num(p.drops)) }),
    ]);
  }));

  const log = list(msg.log);
  const box = byId('lv-log');
  const at_bottom = box.scrollHeight - box.scrollTop - box.clientHeight < 8;
  fill(box, log.map((e) => {
    const when = new Date(num(e.at) * 1000);
    return el('li', {}, [
      el('time', { text: when.toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit', second: '2-digit' }) }), ' ',
      el('span', { text: text(e.text) }),
    ]);
  }));
  if (at_bottom) box.scrollTop = box.scrollHeight;
}

if (cred) open();
else ask();
