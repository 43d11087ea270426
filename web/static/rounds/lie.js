// @ts-check
/** Lie Detector. */
import { register_round } from './kit.js';
import { LieHost } from './lie-host.js';
import { LiePlay } from './lie-play.js';

register_round('lie', { host: LieHost, play: LiePlay });
