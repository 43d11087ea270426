// @ts-check
/** Wager: the betting screens; the question and its reveal are the trivia screens'. */
import { register_round } from './kit.js';
import { WagerHost } from './wager-host.js';
import { WagerPlay } from './wager-play.js';

register_round('wager', { host: WagerHost, play: WagerPlay, also: ['reveal'] });
