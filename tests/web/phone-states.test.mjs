// The phone's honest states: the join form on the smallest screen, a second tab of the same
// phone, a lost link, a room that has ended and a name somebody already has.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_host, open_page, join_phone, check_a11y, check_a11y_themes, screenshot, PHONE } from './helpers.mjs';

const SMALL = { ...PHONE, viewport: { width: 320, height: 568 } };

describe('phone states', () => {
  let browser;
  let host;

  before(async () => {
    browser = await launch();
    host = await open_host(browser);
  });
  after(async () => { await browser?.close(); });

  it('puts the code, the name and Join on a 320x568 screen without scrolling', async () => {
    const phone = await open_page(browser, SMALL);
    await phone.page.goto('/play');
    for (const id of ['join-code', 'join-name', 'join-button']) {
      const box = await phone.page.locator(`#${id}`).boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= 568 && box.x + box.width <= 320, `#${id} is off screen: ${JSON.stringify(box)}`);
    }
    await screenshot(phone.page, 'phone-join-320x568.png');
    // Colours are swatches; picking one keeps the focus on it and colours the preview.
    const teal = phone.page.locator('.swatch-row[aria-label="Colour"] button[aria-label="Teal"]');
    await teal.focus();
    await phone.page.keyboard.press('Enter');
    assert.equal(await teal.getAttribute('aria-pressed'), 'true');
    assert.equal(await phone.page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Teal');
    assert.equal(await phone.page.getAttribute('#avatar-preview svg rect', 'fill'), '#2ec4d6');
    await check_a11y(phone.page, 'the join form at 320x568');
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });

  it('a second tab takes the player; the first stops and can take it back', async () => {
    const first = await join_phone(browser, host.code, 'Twotabs');
    const pid = await first.page.evaluate(() => window.ploverly_play.state.lobby?.you);
    // Same context: the same phone's storage, as a second tab of one browser.
    const second = await first.context.newPage();
    await second.goto('/play');
    await second.waitForSelector('#screen-lobby:not([hidden])');
    assert.equal(await second.evaluate(() => window.ploverly_play.state.lobby?.you), pid);
    await first.page.waitForSelector('#screen-message:not([hidden])');
    assert.equal(await first.page.textContent('#message-title'), 'This game is open in another tab');
    assert.ok(await first.page.isVisible('#message-reclaim'));
    // This tab has let go of the game: its status must not claim a link it no longer holds.
    assert.equal(await first.page.textContent('#status'), 'not connected');
    assert.equal(await second.textContent('#status'), 'connected');
    await check_a11y(first.page, 'the replaced tab');
    // It stays put: no reconnect of its own.
    const opens = await first.page.evaluate(() => window.ploverly_play.socket.opens);
    await first.page.waitForTimeout(1500);
    assert.equal(await first.page.evaluate(() => window.ploverly_play.socket.opens), opens);

    await first.page.click('#message-reclaim');
    await first.page.waitForSelector('#screen-lobby:not([hidden])');
    await second.waitForSelector('#message-reclaim:not([hidden])');
    assert.equal(await host.page.locator('#players .player-card', { hasText: 'Twotabs' }).count(), 1);
    assert.deepEqual(first.errors, []);
    await first.context.close();
  });

  it('shows a lost link across the top with the controls held, and clears it when back', async () => {
    const phone = await join_phone(browser, host.code, 'Wobbly');
    const card = host.page.locator('#players .player-card', { hasText: 'Wobbly' });
    await card.waitFor();
    assert.equal(await card.getAttribute('class'), 'player-card');
    // The network goes; the socket itself gives no sign. Within 2 s the phone must say so.
    await phone.context.setOffline(true);
    await phone.page.waitForSelector('#offline-bar:not([hidden])', { timeout: 2000 });
    assert.equal(await phone.page.textContent('#offline-bar'), 'Reconnecting…');
    assert.equal(await phone.page.textContent('#status'), 'connecting…');
    assert.ok(await phone.page.isDisabled('#leave'), 'controls are held while offline');
    await screenshot(phone.page, 'phone-offline.png');
    await check_a11y(phone.page, 'the phone offline');
    // On the TV the card stays, looking away and saying so, not by colour alone.
    await host.page.waitForSelector('#players .player-card.away:has-text("Wobbly")');
    assert.equal(await card.count(), 1);
    assert.equal(await card.locator('.away-tag').textContent(), 'away');
    assert.match(await card.evaluate((n) => getComputedStyle(n).borderStyle), /dashed/);
    await screenshot(host.page, 'host-away-card.png');
    await check_a11y_themes(host.page, 'the big screen with an away card');
    await phone.context.setOffline(false);
    await phone.page.waitForSelector('#offline-bar', { state: 'hidden' });
    await phone.page.waitForSelector('#screen-lobby:not([hidden])');
    assert.ok(await phone.page.isEnabled('#leave'));
    assert.equal(await phone.page.textContent('#status'), 'connected');
    await host.page.waitForSelector('#players .player-card:not(.away):has-text("Wobbly")');
    assert.equal(await card.count(), 1, 'back on its own card, not a second one');
    assert.equal(await card.locator('.away-tag').count(), 0);
    await phone.context.close();
  });

  it('forgets a room the server says has ended instead of sending the player back to it', async () => {
    const phone = await open_page(browser, PHONE);
    await phone.page.goto('/play');
    await phone.page.evaluate(() => localStorage.setItem('ploverly.play', JSON.stringify({ pid: 'gone0000', token: 'x'.repeat(16), code: 'ZZZZ' })));
    await phone.page.goto('/play?code=ZZZZ');
    await phone.page.waitForSelector('#screen-message:not([hidden])');
    assert.equal(await phone.page.textContent('#message-title'), 'That game has ended.');
    await check_a11y(phone.page, 'a room that has ended');
    await phone.page.click('#message-again');
    assert.equal(await phone.page.inputValue('#join-code'), '');
    assert.ok(!phone.page.url().includes('ZZZZ'), phone.page.url());
    await phone.page.reload();
    await phone.page.waitForSelector('#screen-join:not([hidden])');
    assert.equal(await phone.page.inputValue('#join-code'), '');
    await phone.context.close();
  });

  it('warns a phone whose name is already taken in the room', async () => {
    const one = await join_phone(browser, host.code, 'Sam');
    const two = await join_phone(browser, host.code, 'sam');
    await two.page.waitForSelector('.toast', { hasText: 'already called' });
    // The lobby, "(you)" included, is readable in every theme.
    await check_a11y_themes(two.page, 'the phone lobby');
    assert.equal(await one.page.locator('.toast', { hasText: 'already called' }).count(), 0);
    await one.context.close();
    await two.context.close();
  });
});
