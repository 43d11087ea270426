// @ts-check
/**
 * The phone in Hot Potato. The holder gets one big button filling the screen (and a buzz where
 * the phone allows it); everyone else sees a calm line saying who has it, so nothing draws the
 * eye to a phone that is not holding it. Then the bang and the result.
 */
import { el, fill } from '../dom.js';
import { num, points, text } from '../game-look.js';
import { phone_result, phone_screen } from './kit.js';

export class PotatoPlay {
  /** @param {import('./kit.js').PhoneStage} stage */
  constructor(stage) {
    this.stage = stage;
    this.mine = false;
  }

  /** @param {Record<string, any>} msg @returns {boolean} */
  handle(msg) {
    switch (msg.type) {
      case 'potato': this.show_state(msg); return true;
      case 'potato_boom': this.show_boom(Boolean(msg.caught)); return true;
      case 'potato_result': this.show_result(msg); return true;
      default: return false;
    }
  }

  /** @private @param {Record<string, any>} msg */
  show_state(msg) {
    const s = this.stage;
    phone_screen(s);
    const mine = Boolean(msg.mine);
    if (mine && !this.mine && typeof navigator.vibrate === 'function') {
      try { navigator.vibrate([120, 60, 120]); } catch { /* not allowed here */ }
    }
    this.mine = mine;
    if (mine) {
      const button = el('button', {
        type: 'button', class: 'potato-button', attrs: { id: 'potato-pass' },
        on: { click: () => { button.setAttribute('disabled', ''); s.send({ type: 'potato_pass' }); } },
      }, [el('span', { class: 'potato-button-bomb', text: '💣', attrs: { 'aria-hidden': 'true' } }), el('span', { text: 'PASS IT!' })]);
      fill(s.content, [el('div', { class: 'potato-phone mine' }, [
        el('h1', { class: 'plain-title', text: 'You have the potato!' }),
        button,
      ])]);
      return;
    }
    const line = msg.eligible === false
      ? 'Sit this one out — your phone dropped for a moment.'
      : `${text(msg.holder) || 'Somebody'} has it. Be ready to catch!`;
    fill(s.content, [el('div', { class: 'plain centered potato-phone' }, [
      el('h1', { class: 'plain-title', text: 'Hot Potato' }),
      el('p', { class: 'plain-text', text: line, attrs: { id: 'potato-line' } }),
    ])]);
  }

  /** @private @param {boolean} caught */
  show_boom(caught) {
    const s = this.stage;
    phone_screen(s);
    this.mine = false;
    fill(s.content, [el('div', { class: 'plain centered potato-phone' }, [
      el('p', { class: 'big-emoji', text: '💥', attrs: { 'aria-hidden': 'true' } }),
      el('h1', { class: 'plain-title', text: caught ? 'BOOM! It went off in your hands!' : 'BOOM! Not you — phew!' }),
    ])]);
  }

  /** @private @param {Record<string, any>} msg */
  show_result(msg) {
    this.mine = false;
    const fizzled = typeof msg.fizzled === 'string' && msg.fizzled ? msg.fizzled : '';
    const title = msg.you_lost ? (num(msg.penalty) > 0 ? `Caught! −${points(msg.penalty)} points` : 'Caught! Luckily you had no points to lose')
      : fizzled ? `It fizzled with ${fizzled} — nobody loses`
        : 'You got away with it!';
    phone_result(this.stage, {
      id: 'potato-phone-result',
      tone: msg.you_lost ? 'wrong' : 'right',
      verdict: title,
      lines: [el('p', { class: 'reveal-stats', text: `Your score: ${points(msg.score)}` })],
    });
  }

  stop() { this.mine = false; }
}
