// @ts-check
/** Odd One Out: four things, three belong together, tap the one that doesn't. */
import { register_round } from './kit.js';
import { OddOneHost } from './oddone-host.js';
import { OddOnePlay } from './oddone-play.js';

register_round('oddone', { host: OddOneHost, play: OddOnePlay });
