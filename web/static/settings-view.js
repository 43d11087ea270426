// @ts-check
/**
 * The host's settings editor. Built once; every change sends {type:"settings", settings:{key: v}}
 * at once, and every lobby refreshes the inputs from the server's values (except the one being
 * edited, so typing is never interrupted).
 *
 * The page lays out the sections: each element with `data-groups` (ids of SETTING_GROUPS, space
 * separated) gets those groups' controls. A place holding one group takes its fields under the
 * section's own heading; a place holding several gives each its own titled box.
 */
import { el, fill } from './dom.js';
import { MOST_ROUNDS, SETTING_GROUPS, clamp_field, round_patch, round_value } from './settings-schema.js';

/** @typedef {import('./settings-schema.js').Field} Field */

export class SettingsEditor {
  /**
   * @param {HTMLElement} root
   * @param {(patch: Record<string, any>) => void} send_patch
   */
  constructor(root, send_patch) {
    this.root = root;
    this.send_patch = send_patch;
    /** @type {Map<string, {field: Field, update: (value: any, settings: Record<string, any>) => void}>} */
    this.inputs = new Map();
    /** @type {string[]} */
    this.themes = ['midnight'];
    /** @type {HTMLSelectElement|null} */
    this.theme_select = null;
    /** @type {HTMLElement|null} */ this.packs_box = null;
    /** @type {HTMLElement|null} */ this.cats_box = null;
    this.packs_key = '';
    this.cats_key = '';
    /** @type {Record<string, any>} */
    this.settings = {};
    this.build();
  }

  /** @private */
  build() {
    for (const place of this.root.querySelectorAll('[data-groups]')) {
      const ids = String(/** @type {HTMLElement} */ (place).dataset.groups).split(/\s+/).filter(Boolean);
      const groups = ids.map((id) => SETTING_GROUPS.find((g) => g.id === id)).filter((g) => g !== undefined);
      if (groups.length === 1) {
        const [group] = groups;
        fill(place, [
          group.note ? el('p', { class: 'muted group-note', text: group.note }) : null,
          el('div', { class: 'settings-group bare', dataset: { group: group.id } }, group.fields.map((f) => this.field_row(f))),
        ]);
        continue;
      }
      fill(place, groups.map((group) => el('fieldset', { class: 'settings-group', dataset: { group: group.id } }, [
        el('legend', { text: group.title }),
        group.note ? el('p', { class: 'muted group-note', text: group.note }) : null,
        ...group.fields.map((f) => this.field_row(f)),
      ])));
    }
  }

  /**
   * @private
   * @param {Field} field
   * @returns {HTMLElement}
   */
  field_row(field) {
    const id = `set-${field.key}`;
    const help = field.help ? el('span', { class: 'muted field-help', text: field.help }) : null;
    /** @type {HTMLElement} */
    let control;
    /** @type {(value: any, settings: Record<string, any>) => void} */
    let update;
    switch (field.kind) {
      case 'round': {
        // One control says whether the round is played and how often: its switch and its count
        // change together, and a round that is on with none to play shows as off, as it plays.
        const help_id = `${id}-help`;
        const select = /** @type {HTMLSelectElement} */ (el('select', {
          id, attrs: { 'data-key': field.key, 'data-keys': [field.key, field.count].filter(Boolean).join(' '), 'aria-describedby': help_id },
        }));
        const most = field.count ? MOST_ROUNDS : 1;
        fill(select, [
          el('option', { value: 'off', text: 'Off' }),
          ...Array.from({ length: most }, (_, i) => el('option', { value: String(i + 1), text: `${i + 1} per game` })),
        ]);
        select.addEventListener('change', () => this.send_patch(round_patch(field, select.value)));
        control = el('div', { class: 'field round' }, [
          el('label', { attrs: { for: id }, text: field.label }), select,
          el('span', { class: 'muted field-help', attrs: { id: help_id }, text: field.help ?? '' }),
        ]);
        update = (_, settings) => {
          const value = round_value(field, settings);
          select.value = value;
          select.closest('.field')?.classList.toggle('off', value === 'off');
        };
        break;
      }
      case 'bool': {
        const input = /** @type {HTMLInputElement} */ (el('input', { type: 'checkbox', id, attrs: { 'data-key': field.key } }));
        input.addEventListener('change', () => this.send_patch({ [field.key]: input.checked }));
        control = el('label', { class: 'field bool' }, [input, el('span', { text: field.label }), help]);
        update = (v) => { input.checked = Boolean(v ?? field.def); };
        break;
      }
      case 'fixed': {
        const input = /** @type {HTMLInputElement} */ (el('input', { type: 'checkbox', id, disabled: true, attrs: { 'data-key': field.key } }));
        control = el('label', { class: 'field bool' }, [input, el('span', { text: field.label }), help]);
        update = (v) => { input.checked = Boolean(v ?? true); };
        break;
      }
      case 'int':
      case 'number': {
        const input = /** @type {HTMLInputElement} */ (el('input', {
          type: 'number', id, inputMode: 'numeric',
          attrs: { 'data-key': field.key, min: field.min, max: field.max, step: field.step ?? 1 },
        }));
        input.addEventListener('change', () => {
          const n = Number(input.value);
          if (input.value.trim() === '' || !Number.isFinite(n)) { update(this.settings[field.key]); return; }
          const v = clamp_field(field, n);
          input.value = String(v);
          this.send_patch({ [field.key]: v });
        });
        control = el('label', { class: 'field number', attrs: { for: id } }, [el('span', { text: field.label }), input, help]);
        update = (v) => { if (document.activeElement !== input) input.value = String(v ?? field.def ?? ''); };
        break;
      }
      case 'text': {
        const input = /** @type {HTMLInputElement} */ (el('input', { type: 'text', id, maxLength: field.maxlength ?? 64, attrs: { 'data-key': field.key } }));
        input.addEventListener('change', () => this.send_patch({ [field.key]: input.value }));
        control = el('label', { class: 'field text', attrs: { for: id } }, [el('span', { text: field.label }), input, help]);
        update = (v) => { if (document.activeElement !== input) input.value = String(v ?? ''); };
        break;
      }
      case 'choice':
      case 'theme': {
        const select = /** @type {HTMLSelectElement} */ (el('select', { id, attrs: { 'data-key': field.key } }));
        if (field.kind === 'theme') this.theme_select = select;
        else fill(select, (field.choices ?? []).map(([value, label]) => el('option', { value, text: label })));
        select.addEventListener('change', () => this.send_patch({ [field.key]: select.value }));
        control = el('label', { class: 'field choice', attrs: { for: id } }, [el('span', { text: field.label }), select, help]);
        update = (v) => {
          if (field.kind === 'theme') this.fill_themes(String(v ?? 'midnight'));
          if (document.activeElement !== select) select.value = String(v ?? field.def ?? '');
        };
        break;
      }
      case 'team_names': {
        const inputs = [0, 1, 2, 3].map((i) => /** @type {HTMLInputElement} */ (el('input', {
          type: 'text', maxLength: 24, placeholder: ['Red', 'Blue', 'Green', 'Gold'][i],
          attrs: { 'data-key': `team_names.${i}`, 'aria-label': `Name of team ${i + 1}` },
        })));
        const send = () => this.send_patch({ team_names: inputs.map((x) => x.value) });
        for (const input of inputs) input.addEventListener('change', send);
        control = el('div', { class: 'field team-names' }, [el('span', { text: field.label }), el('div', { class: 'team-name-inputs' }, inputs), help]);
        update = (v) => {
          const names = Array.isArray(v) ? v : [];
          inputs.forEach((input, i) => { if (document.activeElement !== input) input.value = typeof names[i] === 'string' ? names[i] : ''; });
        };
        break;
      }
      case 'packs': {
        this.packs_box = el('div', { class: 'check-list', attrs: { 'data-key': field.key } });
        control = el('div', { class: 'field list' }, [el('span', { text: field.label }), this.packs_box]);
        update = () => {};
        break;
      }
      case 'categories': {
        this.cats_box = el('div', { class: 'check-list', attrs: { 'data-key': field.key } });
        control = el('div', { class: 'field list' }, [el('span', { text: field.label }), this.cats_box]);
        update = () => {};
        break;
      }
      default:
        throw new Error(`unknown field kind ${field.kind}`);
    }
    this.inputs.set(field.key, { field, update });
    return control;
  }

  /**
   * The theme names this server offers.
   * @param {string[]} names
   */
  set_themes(names) {
    this.themes = names.length ? names : ['midnight'];
    this.fill_themes(String(this.settings.theme ?? 'midnight'));
  }

  /**
   * @private
   * @param {string} current
   */
  fill_themes(current) {
    const select = this.theme_select;
    if (!select) return;
    const names = this.themes.includes(current) ? this.themes : [...this.themes, current];
    const key = names.join('|');
    if (select.dataset.names === key) return;
    select.dataset.names = key;
    fill(select, names.map((n) => el('option', { value: n, text: n.replace(/[-_]/g, ' ') })));
    select.value = current;
  }

  /**
   * Shows the server's current settings, packs and categories.
   * @param {Record<string, any>} settings
   * @param {{id: string, name: string}[]} packs
   * @param {{id: string, name: string, emoji?: string, pack?: string}[]} categories
   */
  update(settings, packs, categories) {
    this.settings = settings;
    for (const [key, { update }] of this.inputs) update(settings[key], settings);
    this.update_lists(packs, categories);
  }

  /**
   * @private
   * @param {{id: string, name: string}[]} packs
   * @param {{id: string, name: string, emoji?: string, pack?: string}[]} categories
   */
  update_lists(packs, categories) {
    const chosen_packs = Array.isArray(this.settings.override_packs) ? this.settings.override_packs.map(String) : [];
    const chosen_cats = Array.isArray(this.settings.override_categories) ? this.settings.override_categories.map(String) : [];
    // The categories on offer follow the chosen packs (all packs when none is chosen).
    const offered = chosen_packs.length ? categories.filter((c) => chosen_packs.includes(String(c.pack))) : categories;
    if (this.packs_box) {
      this.render_checks(this.packs_box, packs.map((p) => ({ id: p.id, label: p.name })), chosen_packs, 'override_packs', 'packs_key');
    }
    if (this.cats_box) {
      this.render_checks(this.cats_box, offered.map((c) => ({ id: c.id, label: `${c.emoji ?? ''} ${c.name}`.trim() })), chosen_cats, 'override_categories', 'cats_key');
    }
  }

  /**
   * @private
   * @param {HTMLElement} box
   * @param {{id: string, label: string}[]} items
   * @param {string[]} chosen
   * @param {string} key
   * @param {'packs_key'|'cats_key'} memo
   */
  render_checks(box, items, chosen, key, memo) {
    const sig = JSON.stringify([items, chosen]);
    if (this[memo] === sig) return;
    this[memo] = sig;
    if (!items.length) {
      fill(box, [el('span', { class: 'muted', text: key === 'override_packs' ? 'No packs installed.' : 'No categories.' })]);
      return;
    }
    fill(box, items.map((item) => {
      const input = /** @type {HTMLInputElement} */ (el('input', { type: 'checkbox', checked: chosen.includes(item.id), value: item.id }));
      input.addEventListener('change', () => {
        const picked = [...box.querySelectorAll('input:checked')].map((x) => /** @type {HTMLInputElement} */ (x).value);
        this.send_patch({ [key]: picked });
      });
      return el('label', { class: 'check' }, [input, el('span', { text: item.label })]);
    }));
  }
}
