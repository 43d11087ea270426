// @ts-check
/**
 * Every bonus round's screens. Each module registers its round with the kit (kit.js); the game
 * pages import this once and hand the rounds' messages to `RoundScreens`.
 */
import './wager.js';
import './binary.js';
import './number.js';
import './lie.js';
import './potato.js';
import './race.js';
import './oddone.js';
import './wipeout.js';
import './reveal.js';
import './guesswho.js';
