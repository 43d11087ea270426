// @ts-check
/**
 * A box that behaves as a dialog: while it is open the rest of the page is inert, the focus is
 * inside it, Escape closes it (when it may be closed) and the focus goes back to the control that
 * opened it.
 */
export class Dialog {
  /**
   * @param {HTMLElement} box
   * @param {{ on_close?: () => void, escape?: boolean }} [options]
   */
  constructor(box, options = {}) {
    this.box = box;
    this.options = options;
    /** @type {HTMLElement|null} */
    this.opener = null;
    /** @type {HTMLElement[]} */
    this.made_inert = [];
    box.addEventListener('keydown', (ev) => {
      if (ev.key === 'Escape' && this.options.escape !== false && this.is_open()) {
        ev.preventDefault();
        this.close();
      }
    });
  }

  is_open() {
    return !this.box.hidden;
  }

  /**
   * @param {HTMLElement|null} [opener] where the focus goes back to (default: what has it now)
   * @param {HTMLElement|null} [first] what gets the focus (default: the first control inside)
   */
  open(opener, first) {
    if (this.is_open()) return;
    const active = document.activeElement;
    this.opener = opener ?? (active instanceof HTMLElement ? active : null);
    this.box.hidden = false;
    this.made_inert = [];
    for (const child of document.body.children) {
      if (!(child instanceof HTMLElement) || child === this.box || child.contains(this.box) || child.inert) continue;
      // Notices (toasts, the offline banner) stay readable.
      if (child.matches('.toasts, [role="alert"]')) continue;
      child.inert = true;
      this.made_inert.push(child);
    }
    const target = first ?? this.box.querySelector('button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])');
    if (target instanceof HTMLElement) target.focus();
  }

  close() {
    if (!this.is_open()) return;
    this.box.hidden = true;
    for (const child of this.made_inert) child.inert = false;
    this.made_inert = [];
    if (this.opener?.isConnected) this.opener.focus();
    this.opener = null;
    this.options.on_close?.();
  }
}
