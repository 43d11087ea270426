// @ts-check
/**
 * What the host's settings editor shows: every room setting, grouped, with its bounds and a
 * short explanation. The server clamps every value again; the bounds here only keep the inputs
 * honest.
 */

/**
 * @typedef {{
 *   key: string, label: string, help?: string,
 *   kind: 'bool'|'int'|'number'|'text'|'choice'|'theme'|'team_names'|'packs'|'categories'|'fixed'|'round',
 *   min?: number, max?: number, step?: number, maxlength?: number,
 *   choices?: [string, string][], def?: any, count?: string,
 * }} Field
 * @typedef {{id: string, title: string, note?: string, fields: Field[]}} Group
 */

/** @param {string} key @param {string} label @param {number} min @param {number} max @param {string} [help] @returns {Field} */
const secs = (key, label, min, max, help) => ({ key, label, kind: 'number', min, max, step: 1, help: help ?? `${min}–${max} seconds.` });

/** The most rounds of one kind a game can hold. */
export const MOST_ROUNDS = 9;

/**
 * A bonus round's one control: off, or how many times a game plays it. It stands for two
 * settings, the round's switch (`key`) and its count (`count`; none for a round played once).
 * @param {string} name the round's key part (`wager` for `bonus_wager` and `count_wager`)
 * @param {string} label @param {string} help @param {boolean} [counted]
 * @returns {Field}
 */
const round = (name, label, help, counted = true) => ({
  key: `bonus_${name}`, count: counted ? `count_${name}` : undefined, label, help, kind: 'round', def: true,
});

/** @type {Group[]} */
export const SETTING_GROUPS = [
  {
    id: 'game', title: 'The game', note: 'The basics of every game in this room.',
    fields: [
      { key: 'title', label: 'Title', kind: 'text', maxlength: 32, help: 'Shown on every screen. Up to 32 characters.' },
      { key: 'num_questions', label: 'Trivia questions', kind: 'int', min: 0, max: 50, help: '0 to 50 per game.' },
      { key: 'question_time', label: 'Seconds per question', kind: 'int', min: 5, help: 'At least 5.' },
      { key: 'answer_lock_seconds', label: 'Reading time before answers open', kind: 'int', min: 0, max: 10, help: '0 to 10 seconds.' },
      { key: 'reveal_time', label: 'Seconds the answer is shown', kind: 'int', min: 2, help: 'At least 2.' },
      { key: 'auto_advance', label: 'Move on by itself after each result', kind: 'bool' },
      { key: 'shuffle_answers', label: 'Shuffle the answer options', kind: 'bool' },
      { key: 'allow_adult', label: 'Allow grown-up questions', kind: 'bool', help: 'Players under 18 still never get them.' },
      { key: 'intro_titles', label: 'Opening titles before the first game', kind: 'bool' },
      { key: 'round_intros', label: 'Round intro flashes', kind: 'fixed', help: 'Always shown.' },
      { key: 'season_enabled', label: 'Count games in the season table', kind: 'bool' },
      { key: 'banter', label: 'Commentary', kind: 'choice', def: 'occasional', choices: [['off', 'Off'], ['occasional', 'Now and then'], ['lively', 'Lively']] },
    ],
  },
  {
    id: 'teams', title: 'Teams', note: 'Players are dealt into teams; you can place anyone by hand in the lobby.',
    fields: [
      { key: 'team_mode', label: 'Play in teams', kind: 'bool' },
      { key: 'team_count', label: 'Number of teams', kind: 'int', min: 2, max: 4, help: '2 to 4.' },
      { key: 'team_names', label: 'Team names', kind: 'team_names', help: 'Leave blank to use the colour. Up to 24 characters.' },
    ],
  },
  {
    id: 'packs', title: 'Packs and categories', note: 'Normally each player picks; here you can choose for everyone.',
    fields: [
      { key: 'override_enabled', label: 'Use my choice instead of the players’', kind: 'bool' },
      { key: 'override_packs', label: 'Packs', kind: 'packs' },
      { key: 'override_categories', label: 'Categories', kind: 'categories' },
    ],
  },
  {
    id: 'drops', title: 'Dropped phones', note: 'What happens when a phone goes quiet in the middle of a game.',
    fields: [
      { key: 'away_policy', label: 'Rounds missed while away', kind: 'choice', choices: [['par', 'Credit a fair share (par)'], ['excused', 'Excused, no points'], ['strict', 'Strict: missed is missed']] },
      { key: 'hold_for_drops', label: 'Wait for a dropped phone', kind: 'choice', choices: [['off', 'Don’t wait'], ['short', 'A short while'], ['normal', 'Normal'], ['long', 'A long while']] },
    ],
  },
  {
    id: 'rounds', title: 'Bonus rounds', note: 'Choose how many of each round a game plays, or turn it off.',
    fields: [
      round('wager', 'Wager', 'Players bet points on one question.'),
      round('binary', 'Two-option rounds', 'Quick this-or-that questions.'),
      round('wipeout', 'Wipeout', 'Climb the ladder or bank your points.'),
      round('oddone', 'Odd One Out', 'Spot the one that does not belong.'),
      round('number', 'Guess the Number', 'Closest guess wins.'),
      round('reveal', 'Slow Reveal', 'A picture uncovers itself bit by bit.'),
      round('guesswho', 'Guess Who', 'Clues appear one by one.'),
      round('lie', 'Lie Detector', 'Write a convincing lie, then find the truth.'),
      round('draw', 'Draw It', 'Draw the prompt, then vote for the best.'),
      round('fillin', 'Fill in the Blank', 'Funniest answer wins the vote.', false),
      round('music', 'Name That Tune', 'Short clips of the music on this computer.'),
      round('race', 'Horse Race', 'Bet on a horse and watch it run.'),
      round('potato', 'Hot Potato', 'Pass it on before it goes off.'),
    ],
  },
  { id: 'wager', title: 'Wager', fields: [secs('wager_bet_secs', 'Betting time', 5, 120)] },
  { id: 'binary', title: 'Two-option rounds', fields: [secs('binary_secs', 'Answer time', 5, 120)] },
  { id: 'wipeout', title: 'Wipeout', fields: [secs('wipeout_rung_secs', 'Time per rung', 5, 120)] },
  { id: 'oddone', title: 'Odd One Out', fields: [secs('oddone_secs', 'Answer time', 5, 120)] },
  { id: 'number', title: 'Guess the Number', fields: [secs('number_secs', 'Guessing time', 5, 120)] },
  {
    id: 'reveal', title: 'Slow Reveal',
    fields: [
      secs('reveal_secs', 'Time to uncover', 8, 60),
      { key: 'reveal_all_packs', label: 'Use pictures from every pack', kind: 'bool' },
      { key: 'reveal_to_phones', label: 'Show the picture on phones too', kind: 'bool' },
    ],
  },
  { id: 'guesswho', title: 'Guess Who', fields: [secs('guesswho_clue_secs', 'Seconds per clue', 2, 60)] },
  { id: 'lie', title: 'Lie Detector', fields: [secs('lie_write_secs', 'Writing time', 10, 180), secs('lie_pick_secs', 'Picking time', 5, 180)] },
  { id: 'draw', title: 'Draw It', fields: [secs('draw_secs', 'Drawing time', 15, 300), secs('draw_vote_secs', 'Voting time', 5, 180)] },
  {
    id: 'fillin', title: 'Fill in the Blank',
    fields: [
      { key: 'fillin_prompts', label: 'Prompts per round', kind: 'int', min: 1, max: 5, help: '1 to 5.' },
      secs('fill_write_secs', 'Writing time', 10, 180), secs('fill_vote_secs', 'Voting time', 5, 180),
    ],
  },
  {
    id: 'music', title: 'Name That Tune',
    fields: [
      { key: 'music_clip_seconds', label: 'Clip length', kind: 'int', min: 1, max: 15, help: '1 to 15 seconds.' },
      secs('music_secs', 'Answer time', 5, 120),
    ],
  },
  { id: 'race', title: 'Horse Race', fields: [secs('race_bet_secs', 'Betting time', 5, 120)] },
  { id: 'potato', title: 'Hot Potato', fields: [{ key: 'potato_confirm', label: 'I name who was caught', kind: 'bool', help: 'Otherwise whoever holds it is caught.' }] },
  {
    id: 'look', title: 'Look and online play',
    fields: [
      { key: 'theme', label: 'Theme', kind: 'theme' },
      { key: 'online_mode', label: 'Online mode (players outside this network)', kind: 'bool', help: 'Also sends sounds and pictures to the phones.' },
    ],
  },
];

/**
 * What a bonus round's control shows for the room's settings: "off", or how many a game plays.
 * A missing switch means on and a missing count means 1, as the server reads them.
 * @param {Field} field
 * @param {Record<string, any>} settings
 */
export function round_value(field, settings) {
  const on = settings[field.key] ?? field.def;
  if (!on) return 'off';
  if (!field.count) return '1';
  const raw = settings[field.count];
  const n = raw === undefined || raw === null ? 1 : Math.trunc(Number(raw)) || 0;
  return n <= 0 ? 'off' : String(Math.min(n, MOST_ROUNDS));
}

/**
 * The settings a bonus round's control sends for its choice ("off" or a count).
 * @param {Field} field
 * @param {string} value
 * @returns {Record<string, any>}
 */
export function round_patch(field, value) {
  if (value === 'off') return { [field.key]: false };
  const patch = { [field.key]: true };
  if (field.count) patch[field.count] = Math.min(Math.max(Math.trunc(Number(value)) || 1, 1), MOST_ROUNDS);
  return patch;
}

/**
 * Clamps an editor value to its field's bounds.
 * @param {Field} field
 * @param {number} value
 */
export function clamp_field(field, value) {
  let v = field.kind === 'int' ? Math.trunc(value) : value;
  if (field.min !== undefined) v = Math.max(field.min, v);
  if (field.max !== undefined) v = Math.min(field.max, v);
  return v;
}
