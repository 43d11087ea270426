// Every page loads cleanly; the extra screens say honestly whether they are connected; the
// theme sheet and the settings editor cover what the server offers.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_page, open_host, check_a11y, TV, PHONE, BASE_URL } from './helpers.mjs';

describe('pages', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  it('the first-run tour shows on a new machine and is not shown again once dismissed', async () => {
    const host = await open_host(browser, { keep_tour: true });
    await host.page.waitForFunction(() => window.ploverly_host.state.lobby !== null);
    // run.mjs gives every test file a fresh home folder: this is a first run.
    assert.equal(await host.page.evaluate(() => window.ploverly_host.state.lobby.first_run), true);
    await host.page.waitForSelector('#tour:not([hidden])');
    await host.page.click('#tour-next');
    assert.equal(await host.page.textContent('#tour-count'), '2 / 4');
    await host.page.click('#tour-skip');
    await host.page.waitForSelector('#tour', { state: 'hidden' });
    await host.context.close();
    const again = await open_host(browser);
    await again.page.waitForFunction(() => window.ploverly_host.state.lobby !== null);
    assert.equal(await again.page.evaluate(() => window.ploverly_host.state.lobby.first_run), false);
    assert.equal(await again.page.isHidden('#tour'), true);
    await again.context.close();
  });

  it('every page loads without console errors', async () => {
    for (const [path, options, ready] of [
      ['/', TV, 'a[href="/host"]'], ['/guide', TV, 'h1'], ['/host', TV, '#room-code'],
      ['/play', PHONE, '#join-form'], ['/scoreboard', TV, '#ask-form'], ['/live', TV, '#ask-form'],
    ]) {
      const p = await open_page(browser, options);
      await p.page.goto(path);
      await p.page.waitForSelector(ready);
      await p.page.waitForTimeout(300);
      assert.deepEqual(p.errors, [], path);
      await p.context.close();
    }
  });

  it('the home page: the keyboard meets the two choices in the order they are seen, on a phone and a TV', async () => {
    for (const [what, options] of [['phone', PHONE], ['TV', TV]]) {
      const p = await open_page(browser, options);
      await p.page.goto('/');
      const choices = await p.page.$$eval('.home-choices a', (links) => links.map((a) => {
        const box = a.getBoundingClientRect();
        return { href: a.getAttribute('href'), top: Math.round(box.top), left: Math.round(box.left) };
      }));
      const seen = [...choices].sort((a, b) => (a.top - b.top) || (a.left - b.left)).map((c) => c.href);
      const tabbed = [];
      for (let i = 0; i < choices.length; i += 1) {
        await p.page.keyboard.press('Tab');
        tabbed.push(await p.page.evaluate(() => document.activeElement?.getAttribute('href')));
      }
      assert.deepEqual(tabbed, seen, `${what}: tab order against what is seen`);
      // People on a phone come to join: that choice is the first one there.
      if (what === 'phone') assert.equal(seen[0], '/play');
      await check_a11y(p.page, `home page on a ${what}`);
      await p.context.close();
    }
  });

  it('themes.css defines at least five themes, each with the full set of colours', async () => {
    const css = await (await fetch(`${BASE_URL}/static/themes.css`)).text();
    const blocks = [...css.matchAll(/\[data-theme="([a-z0-9_-]+)"\]\s*\{([^}]*)\}/g)];
    const names = blocks.map((b) => b[1]);
    assert.equal(names[0], 'midnight');
    assert.ok(names.length >= 5, names.join(', '));
    assert.ok(names.includes('high-contrast'));
    const needed = ['--bg', '--bg-2', '--panel', '--panel-strong', '--border', '--text', '--muted', '--accent', '--accent-text', '--danger', '--ok', '--code'];
    for (const [, name, body] of blocks) {
      for (const v of needed) assert.match(body, new RegExp(`${v}\\s*:`), `${name} sets ${v}`);
    }
  });

  it('the settings editor has a control for every setting the server sends, within its bounds', async () => {
    const host = await open_host(browser);
    await host.page.waitForFunction(() => window.ploverly_host.state.lobby !== null);
    const keys = await host.page.evaluate(() => Object.keys(window.ploverly_host.state.settings));
    assert.ok(keys.length >= 60, `settings keys: ${keys.length}`);
    const missing = await host.page.evaluate((ks) => ks.filter((k) => !document.querySelector(`#settings-editor :is([data-key="${k}"], [data-key^="${k}."], [data-keys~="${k}"])`)), keys);
    assert.deepEqual(missing, []);
    // The round timers carry the server's bounds.
    const bounds = await host.page.evaluate(() => ['reveal_secs', 'draw_secs', 'guesswho_clue_secs'].map((k) => {
      const input = /** @type {HTMLInputElement} */ (document.querySelector(`[data-key="${k}"]`));
      return [k, input.min, input.max];
    }));
    assert.deepEqual(bounds, [['reveal_secs', '8', '60'], ['draw_secs', '15', '300'], ['guesswho_clue_secs', '2', '60']]);
    await host.context.close();
  });

  it('saved setups: save, apply the defaults, apply the saved one, delete', async () => {
    const host = await open_host(browser);
    const page = host.page;
    await page.click('#open-settings');
    await page.fill('#set-num_questions', '12');
    await page.press('#set-num_questions', 'Enter');
    await page.waitForFunction(() => window.ploverly_host.state.settings.num_questions === 12);
    await page.fill('#setup-name', 'Short night');
    await page.click('#setup-save');
    await page.waitForFunction(() => [...document.querySelectorAll('#setup-select option')].some((o) => o.textContent === 'Short night'));
    assert.equal(await page.textContent('#active-setup'), 'In use: Short night');

    await page.selectOption('#setup-select', '— default settings —');
    await page.click('#setup-apply');
    await page.waitForFunction(() => window.ploverly_host.state.settings.num_questions === 8);
    assert.equal(await page.inputValue('#set-num_questions'), '8');

    await page.selectOption('#setup-select', 'Short night');
    await page.click('#setup-apply');
    await page.waitForFunction(() => window.ploverly_host.state.settings.num_questions === 12);

    await page.click('#setup-delete');
    await page.waitForFunction(() => ![...document.querySelectorAll('#setup-select option')].some((o) => o.textContent === 'Short night'));
    await host.context.close();
  });

});
