// @ts-check
/** The two-option rounds: Hi or Lo, Before or After, Real or Fake. */
import { register_round } from './kit.js';
import { BinaryHost } from './binary-host.js';
import { BinaryPlay } from './binary-play.js';

register_round('binary', { host: BinaryHost, play: BinaryPlay });
