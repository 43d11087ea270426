// The phone's own screens against the real server: join errors with the server's texts, rejoin
// failures, leaving, photo and drawn avatars, teams.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_page, open_host, join_phone, PHONE } from './helpers.mjs';

describe('phone screens', () => {
  let browser;
  let host;
  before(async () => {
    browser = await launch();
    host = await open_host(browser);
  });
  after(async () => { await browser?.close(); });

  /** A phone page that starts with this identity stored, as if it had joined before. */
  async function phone_with_identity(identity) {
    const phone = await open_page(browser, PHONE);
    await phone.context.addInitScript((id) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('ploverly.play', JSON.stringify(id));
        sessionStorage.setItem('seeded', '1');
      }
    }, identity);
    await phone.page.goto('/play');
    return phone;
  }

  it('shows the server’s words for a code, a room or a token it does not know', async () => {
    const cases = [
      { what: 'unknown code at join', screen: '#join-error', text: 'No game with that code.' },
      { what: 'rejoin into a room that is gone', identity: { pid: 'x', token: 'y', code: 'ZZZZ' }, screen: '#message-title', text: 'That game has ended.' },
      { what: 'rejoin with a token nobody has', identity: { pid: 'x', token: 'not-a-token', code: host.code }, screen: '#join-error', text: 'Couldn’t rejoin — start fresh.' },
    ];
    for (const c of cases) {
      let phone;
      if (c.identity) {
        phone = await phone_with_identity(c.identity);
      } else {
        phone = await open_page(browser, PHONE);
        await phone.page.goto('/play?code=ZZZZ');
        await phone.page.fill('#join-name', 'Dee');
        await phone.page.click('#join-button');
      }
      await phone.page.waitForFunction(([sel, text]) => document.querySelector(sel)?.textContent === text, [c.screen, c.text.replace('’', "'")])
        .catch(async () => {
          // The server's apostrophe may be either form; compare loosely before failing.
          const got = await phone.page.textContent(c.screen);
          assert.equal(got?.replace('’', "'"), c.text.replace('’', "'"), c.what);
        });
      if (c.identity) assert.equal(await phone.page.evaluate(() => localStorage.getItem('ploverly.play')), null, `${c.what}: identity forgotten`);
      await phone.context.close();
    }
  });

  it('leaving removes the player and says goodbye', async () => {
    const phone = await join_phone(browser, host.code, 'Leaver');
    await host.page.waitForFunction(() => [...document.querySelectorAll('#players .player-name')].some((n) => n.textContent === 'Leaver'));
    await phone.page.click('#leave');
    await phone.page.waitForSelector('#screen-message:not([hidden])');
    assert.equal(await phone.page.textContent('#message-title'), 'You left the game');
    await host.page.waitForFunction(() => ![...document.querySelectorAll('#players .player-name')].some((n) => n.textContent === 'Leaver'));
    // "Join a game" brings the form back, still filled in.
    await phone.page.click('#message-again');
    assert.equal(await phone.page.inputValue('#join-name'), 'Leaver');
    await phone.context.close();
  });

  it('a big photo is shrunk under the limit and reaches the big screen', async () => {
    const phone = await open_page(browser, PHONE);
    await phone.page.goto(`/play?code=${host.code}`);
    // A noisy 1600x1200 picture: far too big as it is.
    const png = await phone.page.evaluate(async () => {
      const c = document.createElement('canvas');
      c.width = 1600; c.height = 1200;
      const ctx = c.getContext('2d');
      const img = ctx.createImageData(c.width, c.height);
      for (let i = 0; i < img.data.length; i += 1) img.data[i] = (i * 7919) % 251;
      ctx.putImageData(img, 0, 0);
      const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    });
    await phone.page.setInputFiles('#photo-input', { name: 'me.png', mimeType: 'image/png', buffer: Buffer.from(png) });
    await phone.page.waitForSelector('#avatar-preview img');
    const size = await phone.page.$eval('#avatar-preview img', (img) => /** @type {HTMLImageElement} */ (img).src.length);
    assert.ok(size <= 24000, `photo data URL is ${size} characters`);
    await phone.page.fill('#join-name', 'Selfie');
    await phone.page.click('#join-button');
    await phone.page.waitForSelector('#screen-lobby:not([hidden])');
    const card = host.page.locator('#players .player-card', { hasText: 'Selfie' });
    await card.locator('.avatar[data-kind="photo"] img').waitFor();
    await phone.context.close();
  });

  it('a drawn avatar shows the parts the player picked', async () => {
    const phone = await open_page(browser, PHONE);
    await phone.page.goto(`/play?code=${host.code}`);
    await phone.page.click('[data-part="hat"] button[aria-label="Next hat"]');
    await phone.page.fill('#join-name', 'Drawn');
    await phone.page.click('#join-button');
    await phone.page.waitForSelector('#screen-lobby:not([hidden])');
    const sent = await phone.page.evaluate(() => JSON.parse(localStorage.getItem('ploverly.profile') ?? '{}').avatar);
    for (const k of ['bg', 'body', 'face', 'hat']) assert.equal(typeof sent[k], 'number', `part ${k}`);
    const card = host.page.locator('#players .player-card', { hasText: 'Drawn' });
    await card.locator('.avatar[data-kind="drawn"] svg').waitFor();
    // The big screen draws the same picture as the phone's preview.
    const host_svg = await card.locator('.avatar svg').innerHTML();
    const phone_svg = await phone.page.locator('#me-avatar svg').innerHTML();
    assert.equal(host_svg, phone_svg);
    await phone.context.close();
  });

  it('team mode: phones see their team; the host can place a player by hand', async () => {
    const phone = await join_phone(browser, host.code, 'Teamy');
    await host.page.click('#open-settings');
    await host.page.check('#set-team_mode');
    await phone.page.waitForSelector('#team-banner:not([hidden])');
    await host.page.click('#close-settings');
    const pid = await phone.page.evaluate(() => window.ploverly_play.state.lobby?.you);
    const select = host.page.locator(`select[data-team="${pid}"]`);
    assert.equal(await select.count(), 0, 'no team pickers on the TV until the host asks for them');
    await host.page.click('#edit-players');
    await select.waitFor();
    const mine = await phone.page.evaluate(() => window.ploverly_play.state.lobby?.your_team);
    const target = mine === 0 ? '1' : '0';
    await select.selectOption(target);
    await phone.page.waitForFunction((t) => window.ploverly_play.state.lobby?.your_team === Number(t), target);
    await phone.page.waitForSelector('.toast', { hasText: 'You’re now on team' });
    const team_name = await host.page.textContent(`.team-column[data-team="${target}"] .team-name`);
    assert.ok((await phone.page.textContent('#team-banner')).includes(team_name.replace(/^\S+\s/, '')));
    await host.page.click('#edit-players');
    await host.page.click('#open-settings');
    await host.page.uncheck('#set-team_mode');
    await phone.page.waitForSelector('#team-banner', { state: 'hidden' });
    await phone.context.close();
  });
});
