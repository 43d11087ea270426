// @ts-check
/** Slow Reveal: a picture that clears a stage at a time, and one guess each. */
import { register_round } from './kit.js';
import { RevealHost } from './reveal-host.js';
import { RevealPlay } from './reveal-play.js';

// Listed type by type: the trivia answer's own "reveal" is not this round's.
register_round('reveal', {
  host: RevealHost,
  play: RevealPlay,
  prefixes: ['reveal_prompt', 'reveal_stage', 'reveal_progress', 'reveal_too_early', 'reveal_locked', 'reveal_result'],
});
