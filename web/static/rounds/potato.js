// @ts-check
/** Hot Potato. */
import { register_round } from './kit.js';
import { PotatoHost } from './potato-host.js';
import { PotatoPlay } from './potato-play.js';

register_round('potato', { host: PotatoHost, play: PotatoPlay });
