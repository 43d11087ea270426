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
    it(`${path} says plainly that it is not available yet and does not keep reconnecting`, async () => {
      const page = await open_page(browser, TV);
      let sockets = 0;
      page.page.on('websocket', () => { sockets += 1; });
      await page.page.goto(path);
      assert.match(await page.page.textContent('#not-ready'), /not available yet/);
      await page.page.waitForTimeout(500);
      assert.equal(sockets, 0);
      await check_a11y(page.page, path);
      await screenshot(page.page, `${path.slice(1)}-not-ready.png`);
      await page.context.close();
    });
  }
});
