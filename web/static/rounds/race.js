// @ts-check
/** The Horse Race. */
import { register_round } from './kit.js';
import { RaceHost } from './race-host.js';
import { RacePlay } from './race-play.js';

register_round('race', { host: RaceHost, play: RacePlay });
