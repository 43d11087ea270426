// One room, the way people use it: a big screen and three phones in real Chromium against the
// real server. The steps share the room, so they run in order.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_host, join_phone, host_cards, screenshot, check_a11y } from './helpers.mjs';

describe('a host and three phones in one room', () => {
  let browser;
  let host;
  /** @type {any[]} */
  let phones = [];
  const names = ['Ana', 'Bo', 'Cy'];

  before(async () => {
    browser = await launch();
    host = await open_host(browser);
  });
  after(async () => { await browser?.close(); });

  it('shows every phone on the big screen within a second of joining', async () => {
    phones = await Promise.all(names.map((n) => join_phone(browser, host.code, n)));
    const joined_at = Date.now();
    await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 3, null, { timeout: 1000 });
    assert.ok(Date.now() - joined_at <= 1000);
    const shown = await host.page.locator('#players .player-name').allTextContents();
    assert.deepEqual([...shown].sort(), names);
    // Each phone sees the other two as well, and itself marked.
    for (const [i, phone] of phones.entries()) {
      await phone.page.waitForFunction(() => document.querySelectorAll('#lobby-players li').length === 3);
      assert.equal(await phone.page.textContent('#lobby-players li.you .name'), `${names[i]} (you)`);
      assert.equal(await phone.page.textContent('#lobby-code'), host.code);
    }
    // A screen reader spells the room code out, on the TV and in the phone's lobby, rather than
    // reading it as a word.
    const spelled = `Room code: ${host.code.split('').join(' ')}`;
    for (const [what, region] of [['TV', host.page.locator('.join-panel')], ['phone', phones[0].page.locator('#screen-lobby .me')]]) {
      // What is read out: the tree without the link addresses (the join link carries the code).
      const tree = (await region.ariaSnapshot()).split('\n').filter((l) => !l.trim().startsWith('- /url:')).join('\n');
      assert.ok(tree.includes(spelled), `${what} reads the code letter by letter:\n${tree}`);
      assert.ok(!tree.includes(host.code), `${what} never reads the code as one word:\n${tree}`);
    }
    await screenshot(host.page, 'host-lobby.png');
    await screenshot(phones[0].page, 'phone-lobby.png');
  });

  it('tells the host whose age holds questions back, and the join form what a blank age does', async () => {
    // Nobody here gave an age: the first of them to join is named, with what the gate keeps out.
    await host.page.waitForSelector('#age-note:not([hidden])');
    const first = await host.page.evaluate(() => window.ploverly_host.state.lobby.players[0].name);
    const note = await host.page.innerText('#age-note');
    assert.ok(note.startsWith(`${first} gave no age, so only questions for all ages are asked (`), note);
    assert.match(note, /\(\d+ questions? left out\)\.$/);
    await check_a11y(host.page, 'the lobby with the age note');
    const form = await host.context.newPage();
    await form.goto('/play');
    const help = form.locator('#join-age-help');
    assert.ok(await help.isVisible());
    assert.match(await help.innerText(), /Leave it blank and the whole room gets only questions for all ages\./);
    // A screen reader hears it with the age field itself.
    assert.equal(await form.getAttribute('#join-age', 'aria-describedby'), 'join-age-help');
    await form.close();
  });

  it('sends a setting changed on the big screen to every phone', async () => {
    await host.page.click('#open-settings');
    await host.page.fill('#set-title', 'Quiz Night');
    await host.page.press('#set-title', 'Enter');
    for (const phone of phones) {
      await phone.page.waitForFunction(() => document.getElementById('play-title')?.textContent === 'Quiz Night');
    }
    await host.page.waitForFunction(() => document.getElementById('room-title')?.textContent === 'Quiz Night');

    // A theme choice recolours the phones; a number past its bound is held to it.
    const themes = await host.page.$$eval('#set-theme option', (os) => os.map((o) => /** @type {HTMLOptionElement} */ (o).value));
    const other = themes.find((t) => t !== 'midnight');
    assert.ok(other, `the server offers more than one theme: ${themes}`);
    await host.page.selectOption('#set-theme', other);
    for (const phone of phones) await phone.page.waitForFunction((t) => document.documentElement.dataset.theme === t, other);
    await host.page.fill('#set-num_questions', '75');
    await host.page.press('#set-num_questions', 'Enter');
    await host.page.waitForFunction(() => window.ploverly_host.state.settings.num_questions === 50);
    assert.equal(await host.page.inputValue('#set-num_questions'), '50');
    await host.page.click('#close-settings');
  });

  it('takes a reloaded phone back as the same player', async () => {
    const phone = phones[1];
    const before_pid = await phone.page.evaluate(() => JSON.parse(localStorage.getItem('ploverly.play') ?? '{}').pid);
    assert.ok(before_pid);
    await phone.page.reload();
    await phone.page.waitForSelector('#screen-lobby:not([hidden])');
    const after_pid = await phone.page.evaluate(() => window.ploverly_play.state.lobby?.you);
    assert.equal(after_pid, before_pid);
    assert.equal(await phone.page.textContent('#me-name'), 'Bo');
    // Still three players on the big screen: no second "Bo".
    await host.page.waitForTimeout(400);
    assert.equal(await host_cards(host.page), 3);
  });

  it('tells a kicked phone that it was removed', async () => {
    const victim = phones[2];
    const pid = await victim.page.evaluate(() => window.ploverly_play.state.lobby?.you);
    const button = host.page.locator(`#players .player-card[data-pid="${pid}"] button[data-kick]`);
    assert.equal(await button.count(), 0, 'no kick buttons on the TV until the host asks for them');
    await host.page.click('#edit-players');
    await button.click();
    await host.page.waitForTimeout(300);
    assert.equal(await host_cards(host.page), 3, 'one press only arms the button');
    assert.match(await button.getAttribute('aria-label'), /press again to confirm/, 'the armed button says what a second press does');
    await button.click();
    await victim.page.waitForSelector('#screen-message:not([hidden])');
    assert.equal(await victim.page.textContent('#message-title'), 'You were removed from the game');
    assert.equal(await victim.page.evaluate(() => localStorage.getItem('ploverly.play')), null);
    await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 2);
    for (const phone of phones.slice(0, 2)) await phone.page.waitForFunction(() => document.querySelectorAll('#lobby-players li').length === 2);
  });

  it('gives a reloaded big screen its own room back', async () => {
    const code = host.code;
    await host.page.reload();
    await host.page.waitForFunction((c) => document.getElementById('room-code')?.textContent === c, code);
    await host.page.waitForSelector('#resume-note:not([hidden])');
    assert.match(await host.page.textContent('#resume-note'), /Welcome back/);
    // The two phones still in the room after the kick above.
    await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 2);
    assert.equal(await host.page.textContent('#room-title'), 'Quiz Night');
  });

  it('logged no errors on any page', () => {
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });
});
