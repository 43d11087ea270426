// @ts-check
/** Guess the Number: a typed guess, scored by how close it comes. */
import { register_round } from './kit.js';
import { NumberHost } from './number-host.js';
import { NumberPlay } from './number-play.js';

register_round('number', { host: NumberHost, play: NumberPlay });
