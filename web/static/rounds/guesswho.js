// @ts-check
/** Guess Who: clues one at a time, four answers, one guess. */
import { register_round } from './kit.js';
import { GuessWhoHost } from './guesswho-host.js';
import { GuessWhoPlay } from './guesswho-play.js';

// `progress` is the quiz's answered counter, which this round sends too.
register_round('guesswho', { host: GuessWhoHost, play: GuessWhoPlay, also: ['progress'] });
