// @ts-check
/**
 * The host's menu during a game, behind one button so the TV does not show it all the time:
 * remove a player, end the game now (straight to the results) or restart. The last two change
 * everyone's game, so each asks to be pressed twice. Every control works from the keyboard, and
 * Escape closes the menu.
 */
import { el, fill } from './dom.js';
import { Dialog } from './dialog.js';
import { text } from './game-look.js';

export class HostMenu {
  /**
   * @param {(msg: Record<string, any>) => boolean} send
   * @param {() => Record<string, any>[]} players the players whose phones are here
   * @param {() => void} on_restart the page is going back to the lobby
   */
  constructor(send, players, on_restart) {
    this.send = send;
    this.players = players;
    this.on_restart = on_restart;
    /** What waits for a second press: 'end', 'restart' or a pid. @type {string|null} */
    this.armed = null;
    this.button = el('button', {
      type: 'button', class: 'small', text: '☰ Host menu',
      attrs: { id: 'game-menu', 'aria-haspopup': 'dialog', 'aria-controls': 'host-menu' },
      on: { click: () => this.open() },
    });
    this.list = el('ul', { class: 'host-menu-players', attrs: { id: 'host-menu-players' } });
    this.actions = el('div', { class: 'host-menu-actions' });
    this.box = el('div', { class: 'overlay host-menu-overlay', attrs: { id: 'host-menu', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'host-menu-title' } }, [
      el('div', { class: 'host-menu-card panel' }, [
        el('h2', { text: 'Host menu', attrs: { id: 'host-menu-title' } }),
        el('h3', { text: 'Players' }),
        this.list,
        el('h3', { text: 'The game' }),
        this.actions,
        this.close_button = el('button', { type: 'button', class: 'primary', text: 'Close', attrs: { id: 'host-menu-close' }, on: { click: () => this.dialog.close() } }),
      ]),
    ]);
    this.box.hidden = true;
    document.body.append(this.box);
    this.dialog = new Dialog(this.box, { on_close: () => { this.armed = null; } });
  }

  open() {
    this.armed = null;
    this.draw();
    // The focus starts on Close, so a stray Enter changes nothing.
    this.dialog.open(this.button, this.close_button);
  }

  close() {
    this.dialog.close();
  }

  /** @private */
  draw() {
    const focused = document.activeElement instanceof HTMLElement ? document.activeElement.id : '';
    const people = this.players();
    fill(this.list, people.length ? people.map((p) => {
      const pid = text(p.pid);
      const name = text(p.name) || 'Player';
      const armed = this.armed === pid;
      return el('li', {}, [
        el('span', { class: 'host-menu-name', text: name }),
        el('button', {
          type: 'button', class: `danger small${armed ? ' armed' : ''}`,
          text: armed ? `Remove ${name}? Press again` : `Remove ${name}`,
          attrs: { id: `host-menu-kick-${pid}` },
          on: { click: () => this.press(pid, () => this.send({ type: 'kick', pid })) },
        }),
      ]);
    }) : [el('li', { class: 'muted', text: 'No phones are connected.' })]);
    fill(this.actions, [
      el('button', {
        type: 'button', class: `danger${this.armed === 'end' ? ' armed' : ''}`,
        text: this.armed === 'end' ? 'End the game and show the results? Press again' : '🏁 End the game now',
        attrs: { id: 'host-menu-end' },
        on: { click: () => this.press('end', () => this.send({ type: 'end_game' })) },
      }),
      el('button', {
        type: 'button', class: `danger${this.armed === 'restart' ? ' armed' : ''}`,
        text: this.armed === 'restart' ? 'Restart and lose this game\'s scores? Press again' : '↺ Restart',
        attrs: { id: 'host-menu-restart' },
        on: { click: () => this.press('restart', () => { this.on_restart(); this.send({ type: 'restart' }); }) },
      }),
    ]);
    // The list is drawn again after each press: keep the focus where it was.
    if (focused) document.getElementById(focused)?.focus();
  }

  /**
   * A first press arms the action, a second one does it and closes the menu.
   * @private
   * @param {string} what
   * @param {() => void} act
   */
  press(what, act) {
    if (this.armed !== what) {
      this.armed = what;
      this.draw();
      return;
    }
    this.armed = null;
    act();
    this.dialog.close();
  }
}
