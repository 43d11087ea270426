// The screens used without a mouse and on the wrong device: dialogs that hold the focus, a
// phone that opens /host, motion turned off, the high-contrast borders, and the second-screen
// pages that are not there yet.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_host, open_page, join_phone, check_a11y, check_a11y_themes, screenshot, PHONE, TV } from './helpers.mjs';

describe('screens without a mouse, and on the wrong device', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  it('the settings drawer is a dialog: focus in, the page behind inert, Escape closes, focus back', async () => {
    const host = await open_host(browser);
    const { page } = host;
    await page.focus('#open-settings');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#settings-drawer:not([hidden])');
    assert.equal(await page.getAttribute('#open-settings', 'aria-expanded'), 'true');
    assert.ok(await page.evaluate(() => document.getElementById('settings-drawer')?.contains(document.activeElement)), 'focus moved into the drawer');
    assert.ok(await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('main.host-main')).inert), 'the page behind is inert');
    await check_a11y(page, 'the settings drawer');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#settings-drawer', { state: 'hidden' });
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'open-settings');
    assert.equal(await page.getAttribute('#open-settings', 'aria-expanded'), 'false');
    assert.equal(await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('main.host-main')).inert), false);

    // The host PIN is not on show until the host asks for it.
    const pin = await page.evaluate(() => window.ploverly_host.state.pin);
    assert.match(pin, /^\d{4,}$/);
    await page.click('#open-settings');
    assert.ok(!(await page.textContent('#pin-note')).includes(pin));
    await page.click('#pin-toggle');
    assert.ok((await page.textContent('#pin-note')).includes(pin));
    await check_a11y_themes(page, 'the settings drawer');
    await page.click('#close-settings');
    assert.deepEqual(host.errors, []);
    await host.context.close();
  });

  it('the settings drawer is in sections with links at the top, and each bonus round has one control', async () => {
    const host = await open_host(browser);
    const { page } = host;
    await page.click('#open-settings');
    const links = page.locator('nav[aria-label="Settings sections"] a');
    assert.deepEqual(await links.allTextContents(), ['Saved setups', 'The game', 'Teams', 'Quiz packs', 'Dropped phones', 'Bonus rounds', 'Round timings', 'Look and online play', 'More screens']);
    // From the keyboard: the link after the close button, Enter, and the focus is on the section,
    // which is in view below the drawer's header.
    await page.focus('#close-settings');
    for (let i = 0; i < 6; i += 1) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Bonus rounds');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'sec-rounds-title');
    const placed = await page.evaluate(() => {
      const head = /** @type {HTMLElement} */ (document.querySelector('.drawer-head')).getBoundingClientRect();
      const title = /** @type {HTMLElement} */ (document.getElementById('sec-rounds-title')).getBoundingClientRect();
      return { below_head: title.top >= head.bottom, on_screen: title.bottom <= innerHeight, scrolled: document.getElementById('settings-drawer')?.scrollTop };
    });
    assert.ok(placed.below_head && placed.on_screen && Number(placed.scrolled) > 0, JSON.stringify(placed));
    // Tab goes on from the section it landed on.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'set-bonus_wager');

    const rounds = ['Wager', 'Two-option rounds', 'Wipeout', 'Odd One Out', 'Guess the Number', 'Slow Reveal', 'Guess Who',
      'Lie Detector', 'Draw It', 'Fill in the Blank', 'Name That Tune', 'Horse Race', 'Hot Potato'];
    const section = page.locator('#sec-rounds');
    assert.equal(await section.locator('input, select, button, textarea').count(), rounds.length, 'one control per round, nothing else');
    for (const name of rounds) assert.equal(await section.getByRole('combobox', { name, exact: true }).count(), 1, name);
    const potato = section.getByRole('combobox', { name: 'Hot Potato', exact: true });
    assert.equal(await potato.inputValue(), '1', 'a new room plays one of each');
    const potato_settings = () => page.evaluate(() => { const s = window.ploverly_host.state.settings; return [s.bonus_potato, s.count_potato]; });
    await potato.selectOption('off');
    await page.waitForFunction(() => window.ploverly_host.state.settings.bonus_potato === false);
    assert.deepEqual(await potato_settings(), [false, 1], 'off keeps the count for later');
    await potato.selectOption('3');
    await page.waitForFunction(() => window.ploverly_host.state.settings.count_potato === 3);
    assert.deepEqual(await potato_settings(), [true, 3]);
    // A switch left on with no rounds to play shows as off, which is what the game does.
    await page.evaluate(() => window.ploverly_host.socket.send({ type: 'settings', settings: { count_race: 0 } }));
    await page.waitForFunction(() => window.ploverly_host.state.settings.count_race === 0);
    assert.equal(await section.getByRole('combobox', { name: 'Horse Race', exact: true }).inputValue(), 'off');
    await screenshot(page, 'host-settings-rounds.png');
    await check_a11y(page, 'the settings drawer at its bonus rounds');
    assert.deepEqual(host.errors, []);
    await host.context.close();
  });

  it('a narrow screen is asked "Is this the big screen?" before /host connects', async () => {
    const phone = await open_page(browser, PHONE);
    let sockets = 0;
    phone.page.on('websocket', () => { sockets += 1; });
    await phone.page.goto('/host');
    await phone.page.waitForSelector('#big-screen-check:not([hidden])');
    assert.equal(await phone.page.textContent('#big-screen-title'), 'Is this the big screen?');
    await phone.page.waitForTimeout(500);
    assert.equal(sockets, 0, 'no connection (and no room taken) before the answer');
    await check_a11y(phone.page, 'the big-screen question');
    await phone.page.click('#big-screen-yes');
    await phone.page.waitForFunction(() => /^[A-Z2-9]{4}$/.test(document.getElementById('room-code')?.textContent ?? ''));
    await phone.context.close();

    // The start page on a phone puts Join first.
    const home = await open_page(browser, PHONE);
    await home.page.goto('/');
    const [join, host] = await Promise.all(['a[href="/play"]', 'a[href="/host"]'].map((s) => home.page.locator(s).boundingBox()));
    assert.ok(join && host && join.y < host.y, 'Join comes first on a phone');
    await check_a11y(home.page, 'the start page on a phone');
    await home.context.close();
  });

  it('reduced motion stops the pop-in, the blinking dot and the floating reactions', async () => {
    const host = await open_page(browser, { ...TV, reducedMotion: 'reduce' });
    await host.page.goto('/host');
    await host.page.waitForFunction(() => /^[A-Z2-9]{4}$/.test(document.getElementById('room-code')?.textContent ?? ''));
    if (await host.page.isVisible('#tour')) await host.page.click('#tour-skip');
    const code = await host.page.textContent('#room-code');
    const phone = await join_phone(browser, code, 'Still');
    await host.page.waitForSelector('#players .player-card');
    await host.page.evaluate(() => {
      const pill = document.getElementById('status');
      if (pill) pill.dataset.status = 'connecting';
    });
    await phone.page.click('#reactions button');
    await host.page.waitForSelector('.reaction');
    const moving = await host.page.evaluate(() => [
      ['card', getComputedStyle(document.querySelector('#players .player-card')).animationName],
      ['dot', getComputedStyle(document.getElementById('status'), '::before').animationName],
      ['reaction', getComputedStyle(document.querySelector('.reaction')).animationName],
    ].filter(([, name]) => name !== 'none'));
    assert.deepEqual(moving, []);
    await host.context.close();
    await phone.context.close();
  });

  it('the high-contrast theme draws its thick borders', async () => {
    const page = await open_page(browser, TV);
    await page.page.goto('/');
    const width = await page.page.evaluate(() => {
      document.documentElement.dataset.theme = 'high-contrast';
      return getComputedStyle(document.querySelector('.button')).borderTopWidth;
    });
    assert.equal(width, '3px');
    await page.context.close();
  });

  for (const path of ['/scoreboard', '/live']) {
    it(`${path} opened without a room asks for one and opens no socket until it has it`, async () => {
      const page = await open_page(browser, TV);
      let sockets = 0;
      page.page.on('websocket', () => { sockets += 1; });
      await page.page.goto(path);
      await page.page.waitForSelector('#ask-form');
      await page.page.waitForTimeout(500);
      assert.equal(sockets, 0);
      await check_a11y(page.page, path);
      await screenshot(page.page, `${path.slice(1)}-ask.png`);
      await page.context.close();
    });
  }
});
