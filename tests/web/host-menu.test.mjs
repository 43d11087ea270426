// The host's menu during a game, in real Chromium against the real server: from the keyboard,
// remove a player and end the game straight to the results; restart asks twice.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_host, join_phone, screenshot, check_a11y } from './helpers.mjs';

const SETTINGS = {
  num_questions: 4, question_time: 30, reveal_time: 3, answer_lock_seconds: 0, auto_advance: true, banter: 'off', hold_for_drops: 'off',
  ...Object.fromEntries(['binary', 'draw', 'fillin', 'lie', 'music', 'number', 'oddone', 'potato', 'race', 'reveal', 'wager', 'wipeout', 'guesswho']
    .map((k) => [`bonus_${k}`, false])),
};

describe('the host menu in a game', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  it('removes a player and ends the game from the keyboard', async () => {
    const host = await open_host(browser);
    await host.page.evaluate((s) => window.ploverly_host.socket.send({ type: 'settings', settings: s }), SETTINGS);
    await host.page.waitForFunction(() => window.ploverly_host.state.settings.num_questions === 4);
    const phones = [];
    for (const name of ['Ann', 'Ben', 'Cat']) phones.push(await join_phone(browser, host.code, name));
    await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 3);
    await host.page.click('#start');
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'question', null, { timeout: 30000 });

    // One button in the game bar; the menu opens on it from the keyboard.
    await host.page.focus('#game-menu');
    await host.page.keyboard.press('Enter');
    await host.page.waitForSelector('#host-menu:not([hidden])');
    await screenshot(host.page, 'host-menu.png');
    await check_a11y(host.page, 'host: menu in a game');
    assert.equal(await host.page.locator('#host-menu-players li').count(), 3);

    // Remove Cat: the first press asks, the second does it.
    const cat = await host.page.$eval('#host-menu-players li:nth-child(3) button', (b) => b.id);
    await host.page.focus(`#${cat}`);
    await host.page.keyboard.press('Enter');
    assert.match(await host.page.textContent(`#${cat}`), /Press again/);
    assert.equal(await host.page.evaluate(() => document.activeElement?.id), cat, 'the focus stays on the armed button');
    await host.page.keyboard.press('Enter');
    await host.page.waitForSelector('#host-menu', { state: 'hidden' });
    assert.equal(await host.page.evaluate(() => document.activeElement?.id), 'game-menu', 'the focus goes back to the menu button');
    await phones[2].page.waitForFunction(() => document.body.textContent?.includes('You were removed from the game'), null, { timeout: 10000 });

    // Escape closes the menu without doing anything. (The room's list comes with the next lobby.)
    await host.page.waitForFunction(() => window.ploverly_host.state.present_players().length === 2);
    await host.page.keyboard.press('Enter');
    await host.page.waitForSelector('#host-menu:not([hidden])');
    assert.equal(await host.page.locator('#host-menu-players li').count(), 2, 'Cat is gone from the list');
    await host.page.keyboard.press('Escape');
    await host.page.waitForSelector('#host-menu', { state: 'hidden' });
    assert.equal(await host.page.evaluate(() => document.getElementById('game-body')?.dataset.screen), 'question');

    // End the game now: straight to the results, on the big screen and the phones.
    await host.page.keyboard.press('Enter');
    await host.page.waitForSelector('#host-menu:not([hidden])');
    await host.page.click('#host-menu-end');
    assert.match(await host.page.textContent('#host-menu-end'), /Press again/);
    await host.page.click('#host-menu-end');
    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 20000 });
    await phones[0].page.waitForSelector('[data-screen="over"]', { timeout: 20000 });
    await screenshot(host.page, 'host-menu-ended.png');
    await check_a11y(host.page, 'host: results after ending the game');
    for (const p of [host, ...phones]) await p.context.close();
  });
});
