// The scoreboard for a second TV and the quizmaster's live view follow a short game in real
// Chromium: opened from the big screen's links, they show the standings, who has answered and
// the tally; the live view refuses a page without the host's credential. Every state is checked
// with axe and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open_page, open_host, join_phone, screenshot, check_a11y, check_no_scroll, TV } from './helpers.mjs';

const SETTINGS = {
  num_questions: 2, question_time: 15, reveal_time: 3, answer_lock_seconds: 0, auto_advance: true,
  banter: 'off', hold_for_drops: 'off',
  ...Object.fromEntries(['binary', 'draw', 'fillin', 'guesswho', 'lie', 'music', 'number', 'oddone', 'potato', 'race', 'reveal', 'wager', 'wipeout']
    .map((k) => [`bonus_${k}`, false])),
};

describe('the scoreboard and the quizmaster\'s view', () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  it('follow a game from the lobby to the final results', async () => {
    const host = await open_host(browser);
    await host.page.evaluate((s) => window.ploverly_host.socket.send({ type: 'settings', settings: s }), SETTINGS);
    await host.page.waitForFunction(() => window.ploverly_host.state.settings.num_questions === 2);
    const phones = [];
    for (const name of ['Ann', 'Ben', 'Cat']) phones.push(await join_phone(browser, host.code, name));

    const links = await host.page.$$eval('#screen-links a', (as) => as.map((a) => a.getAttribute('href')));
    const board_href = links.find((h) => h.startsWith('/scoreboard'));
    const live_href = links.find((h) => h.startsWith('/live'));
    assert.ok(board_href && live_href, `links: ${links}`);
    assert.ok(!live_href.split('#')[0].includes('token'), 'the token travels only in the fragment');

    const board = await open_page(browser, TV);
    await board.page.goto(board_href);
    await board.page.waitForFunction(() => document.querySelectorAll('#sb-board li').length === 3);
    assert.equal(await board.page.textContent('#sb-phase'), 'In the lobby');
    await screenshot(board.page, 'screens-scoreboard-lobby.png');
    await check_a11y(board.page, 'scoreboard: lobby');

    const live = await open_page(browser, { viewport: { width: 1366, height: 768 } });
    await live.page.goto(live_href);
    await live.page.waitForFunction(() => document.querySelectorAll('#lv-players tr').length === 3);
    assert.equal(new URL(live.page.url()).hash, '', 'the credential is taken out of the address bar');
    await check_a11y(live.page, 'live: lobby');

    // ---- a question: the live view shows who answered and the tally
    await host.page.click('#start');
    await board.page.waitForFunction(() => document.getElementById('sb-phase')?.textContent === 'Question in progress', null, { timeout: 30000 });
    assert.match(await board.page.textContent('#sb-question'), /Question 1 of 2/);
    const ann = phones[0];
    await ann.page.click('button.answer[data-index="0"]:not([disabled])', { timeout: 15000 });
    await live.page.waitForFunction(() => /^1 of 3 present have answered/.test(document.getElementById('lv-answered')?.textContent ?? ''), null, { timeout: 5000 });
    assert.equal(await live.page.locator('.tally-row').count() >= 2, true);
    assert.equal(await live.page.locator('.tally-row.right').count(), 1, 'the right answer is marked');
    await screenshot(live.page, 'screens-live-question.png');
    await check_a11y(live.page, 'live: question');
    await screenshot(board.page, 'screens-scoreboard-question.png');
    await check_a11y(board.page, 'scoreboard: question');

    // ---- to the end of the game
    await board.page.waitForFunction(() => document.getElementById('sb-phase')?.textContent === 'Final results', null, { timeout: 90000 });
    assert.match(await board.page.textContent('#sb-games'), /1 game played tonight/);
    assert.equal(await board.page.locator('#sb-night li').count(), 3);
    for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
      await board.page.setViewportSize(size);
      await check_no_scroll(board.page, `scoreboard at ${size.width}x${size.height}`);
    }
    await screenshot(board.page, 'screens-scoreboard-over.png');
    await check_a11y(board.page, 'scoreboard: final results');
    await live.page.waitForFunction(() => document.getElementById('lv-state')?.textContent === 'Finished');
    await check_a11y(live.page, 'live: finished');
    for (const p of [host, board, live, ...phones]) await p.context.close();
  });

  it('the live view without the host\'s credential asks for the PIN and refuses a wrong one', async () => {
    const host = await open_host(browser);
    const live = await open_page(browser, TV);
    await live.page.goto('/live');
    await live.page.waitForSelector('#ask:not([hidden])');
    await live.page.fill('#code-input', host.code);
    await live.page.fill('#pin-input', '000000');
    await live.page.click('#ask-form button[type="submit"]');
    await live.page.waitForFunction(() => /host's permission/.test(document.getElementById('ask-error')?.textContent ?? ''));
    assert.equal(await live.page.isHidden('#live-screen'), true, 'no snapshot without the credential');
    await screenshot(live.page, 'screens-live-refused.png');
    await check_a11y(live.page, 'live: refused');
    await host.context.close();
    await live.context.close();
  });

  it('a scoreboard for a room that does not exist says so', async () => {
    const board = await open_page(browser, TV);
    await board.page.goto('/scoreboard?code=ZZZZ');
    await board.page.waitForFunction(() => /No game with that code/.test(document.getElementById('ask-error')?.textContent ?? ''));
    await check_a11y(board.page, 'scoreboard: unknown room');
    await board.context.close();
  });
});
