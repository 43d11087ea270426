// @ts-check
/** Wipeout: a ladder of questions climbed together, with banking and elimination. */
import { register_round } from './kit.js';
import { WipeoutHost } from './wipeout-host.js';
import { WipeoutPlay } from './wipeout-play.js';

register_round('wipeout', { host: WipeoutHost, play: WipeoutPlay });
