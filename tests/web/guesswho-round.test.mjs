// Guess Who in real Chromium against the real server: the big screen and three phones play one
// game whose only bonus round is Guess Who. Clues arrive one at a time (the page holds no clue
// the server has not released), an early right guess scores more than a later one, a wrong
// guess is final, everyone guessing brings the result at once, and a big screen reloaded mid-round
// comes back to the clues so far. Every phase is checked with axe, a 360 px phone for overflow,
// and saved under test-artifacts/.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, game_room, check_a11y, check_a11y_themes, check_no_scroll, open_page, screenshot, TV, PHONE } from './helpers.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const OFF = ['binary', 'draw', 'fillin', 'lie', 'music', 'number', 'oddone', 'reveal', 'wager', 'wipeout', 'race', 'potato'];
const SETTINGS = {
  num_questions: 1, question_time: 5, reveal_time: 2, auto_advance: true, intro_titles: false, hold_for_drops: 'off',
  banter: 'off', bonus_guesswho: true, count_guesswho: 1, guesswho_clue_secs: 4,
  ...Object.fromEntries(OFF.map((k) => [`bonus_${k}`, false])),
};

/** Every shipped guess-who item, found again by its set of options. */
function shipped_item(options) {
  const key = [...options].sort().join('|');
  for (const f of readdirSync(path.join(ROOT, 'packs')).filter((n) => n.endsWith('.json'))) {
    const pack = JSON.parse(readFileSync(path.join(ROOT, 'packs', f), 'utf8'));
    for (const it of Array.isArray(pack.guesswho) ? pack.guesswho : []) {
      if ([...it.options].sort().join('|') === key) return it;
    }
  }
  return null;
}

describe('Guess Who in a real game', () => {
  let browser;
  let host;
  /** @type {{name: string, page: import('playwright-core').Page, errors: string[], context: any}[]} */
  let phones = [];
  let both;

  before(async () => {
    browser = await launch();
    ({ host, phones, both } = await game_room(browser, SETTINGS, () => window.ploverly_host.state.settings.guesswho_clue_secs === 4));
  });
  after(async () => { await browser?.close(); });

  it('plays the round: clues on the clock, one final guess each, the result at once', async () => {
    const [ann, ben, cat] = phones;
    await host.page.click('#start');
    await host.page.waitForFunction(() => document.querySelector('.rules-overlay:not([hidden]) .rules-title')?.textContent === 'Guess Who', null, { timeout: 30000 });
    await cat.page.waitForSelector('.rules-overlay:not([hidden]) .rules-title:has-text("Guess Who")');
    await both('Guess Who rules card', 'guesswho-rules');

    await host.page.waitForSelector('.guesswho-screen', { timeout: 10000 });
    for (const p of phones) await p.page.waitForSelector('button.guesswho-answer:not([disabled])');
    const options = await host.page.$$eval('.gw-options .opt-text', (ns) => ns.map((n) => n.textContent ?? ''));
    const item = shipped_item(options);
    assert.ok(item, `the item on screen is a shipped one: ${options}`);
    const clues = item.clues.slice(0, 6);
    const right = options.indexOf(item.options[item.answer]);
    const wrong = (right + 1) % 4;

    // Only the first clue is anywhere on the page; the others are numbered blanks.
    assert.equal(await host.page.locator('#guesswho-clues li:not(.hidden)').count(), 1);
    assert.equal(await host.page.locator('#guesswho-clues li').count(), clues.length);
    assert.equal(await host.page.textContent('#guesswho-clues li[data-clue="1"] .gw-clue-text'), clues[0]);
    assert.equal(await cat.page.textContent('#guesswho-latest'), clues[0]);
    for (const p of [host, ...phones]) {
      const page_text = await p.page.evaluate(() => document.documentElement.outerHTML);
      for (const later of clues.slice(1)) assert.ok(!page_text.includes(later), `a later clue is already on a page: ${later}`);
    }
    assert.equal(await host.page.textContent('#guesswho-answered'), '0 of 3 guessed');
    assert.match(await host.page.textContent('#guesswho-worth') ?? '', /^Clue 1 of \d · a right guess is worth 1,200$/);
    assert.equal(await host.page.locator('.gw-options .q-option .opt-letter').count(), 4, 'a letter on every option');
    await both('Guess Who, first clue', 'guesswho-first-clue');

    // Ann knows it at once.
    await ann.page.click(`button.guesswho-answer[data-index="${right}"]`);
    await ann.page.waitForSelector(`button.guesswho-answer.chosen[data-index="${right}"]`);
    assert.equal(await ann.page.textContent('#guesswho-lock'), '🔒 Locked in on clue 1 — worth 1,200 if right');
    assert.equal(await ann.page.locator('button.guesswho-answer:not([disabled])').count(), 0, 'one guess only');
    await host.page.waitForFunction(() => document.getElementById('guesswho-answered')?.textContent === '1 of 3 guessed');

    // The second clue comes on the server's clock, to every screen.
    await host.page.waitForSelector('#guesswho-clues li[data-clue="2"]:not(.hidden)', { timeout: 8000 });
    assert.equal(await host.page.textContent('#guesswho-clues li[data-clue="2"] .gw-clue-text'), clues[1]);
    await cat.page.waitForFunction((t) => document.getElementById('guesswho-latest')?.textContent === t, clues[1]);
    assert.equal(await cat.page.textContent('.gw-earlier li'), clues[0]);
    assert.ok(!(await host.page.evaluate(() => document.documentElement.outerHTML)).includes(clues[2]), 'clue 3 is not out yet');
    await both('Guess Who, second clue', 'guesswho-second-clue');

    // Cat is wrong; it is final.
    await cat.page.click(`button.guesswho-answer[data-index="${wrong}"]`);
    await cat.page.waitForSelector('#guesswho-lock:has-text("Locked in on clue 2")');
    await both('Guess Who, locked in', 'guesswho-locked');

    // The big screen reloads mid-round: it comes back to the clues so far and the count.
    await host.page.reload();
    await host.page.waitForSelector('#guesswho-clues li[data-clue="2"]:not(.hidden)', { timeout: 10000 });
    assert.equal(await host.page.textContent('#guesswho-clues li[data-clue="1"] .gw-clue-text'), clues[0]);
    assert.equal(await host.page.textContent('#guesswho-answered'), '2 of 3 guessed');
    await check_a11y(host.page, 'host: Guess Who after a reload');

    // Ben gets it later: everyone is in, so the result comes at once.
    await ben.page.click(`button.guesswho-answer[data-index="${right}"]`);
    await host.page.waitForSelector('.guesswho-result', { timeout: 3000 });
    assert.equal(await host.page.textContent('#guesswho-answer strong'), options[right]);
    assert.equal(await host.page.locator('.gw-timeline > li').count(), clues.length, 'every clue on the result');
    for (const [i, c] of clues.entries()) assert.equal(await host.page.textContent(`.gw-timeline > li[data-clue="${i + 1}"] .gw-clue-text`), c);
    assert.deepEqual(await host.page.$$eval('.gw-timeline > li[data-clue="1"] .gw-guessers .gw-name', (ns) => ns.map((n) => n.textContent)), ['Ann']);

    await ann.page.waitForSelector('#guesswho-phone-result');
    assert.equal(await ann.page.textContent('.reveal-verdict'), '✅ Right on clue 1!');
    assert.equal(await ann.page.textContent('.reveal-gain'), '+1,200 points');
    await ben.page.waitForSelector('#guesswho-phone-result');
    assert.match(await ben.page.textContent('.reveal-verdict') ?? '', /^✅ Right on clue [2-6]!$/);
    const ben_gain = Number((await ben.page.textContent('.reveal-gain'))?.replace(/[^0-9]/g, ''));
    assert.ok(ben_gain >= 250 && ben_gain < 1200, `a later right guess scores less: ${ben_gain}`);
    await cat.page.waitForSelector('#guesswho-phone-result');
    assert.equal(await cat.page.textContent('.reveal-verdict'), '❌ Not this time');
    assert.equal(await cat.page.textContent('.reveal-gain'), '+0 points');
    await both('Guess Who result', 'guesswho-result');

    await host.page.waitForFunction(() => document.getElementById('game-body')?.dataset.screen === 'over', null, { timeout: 60000, polling: 200 });
    for (const p of [host, ...phones]) assert.deepEqual(p.errors, []);
  });

  it('the big screen fits six long clues and forty guessers; a 320 px phone fits six long clues', async () => {
    const clues = Array.from({ length: 6 }, (_, i) => `Clue number ${i + 1}: a long line of the kind people write, about the subject and where it lived and what it did.`);
    const options = ['The first possible answer', 'The second possible answer', 'A third answer with words', 'The fourth and last'];
    const rows = Array.from({ length: 40 }, (_, i) => ({ name: `Player number ${i + 1}`, right: i % 3 !== 0, clue: 1 + (i % 6), points: i % 3 !== 0 ? 500 : 0 }));
    const board = rows.map((r, i) => ({ pid: `p${i}`, name: r.name, score: 1000 - i, avatar: null }));
    const prompt = { type: 'guesswho_prompt', pack: 'Party Bonus Mix', subject: 'Who or what is it?', clues, total_clues: 6, options, clue: 6, worth: 250, clue_secs: 6, answered: 12, players: 40, time: 36, secs: 4 };
    const result = { type: 'guesswho_result', answer: options[1], fact: 'A fact worth a line or two on the big screen, and then a little more.', rows, clues, total_clues: 6, subject: 'Who or what is it?', options, correct: 1, leaderboard: board };

    const { page, context, errors } = await open_page(browser, TV);
    await page.routeWebSocket(/\/ws\/host$/, (ws) => {
      ws.send(JSON.stringify({ type: 'welcome', code: 'WXYZ', lan_ips: [], host_token: 't', host_pin: '123456', resumed: true }));
      ws.send(JSON.stringify({ type: 'lobby', code: 'WXYZ', players: board.map((b) => ({ ...b, connected: true })), settings: {} }));
      ws.send(JSON.stringify(prompt));
      setTimeout(() => ws.send(JSON.stringify(result)), 1500);
    });
    await page.goto('/host');
    await page.waitForSelector('.guesswho-screen');
    const fits = async (what, last) => {
      for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
        await page.setViewportSize(size);
        await check_no_scroll(page, `${what} at ${size.width}x${size.height}`);
        const bottom = await page.$eval(last, (n) => n.getBoundingClientRect().bottom);
        assert.ok(bottom <= size.height, `${what}: ${last} ends at ${bottom}px, below ${size.height}px`);
      }
    };
    await fits('the sixth clue', '#guesswho-clues li[data-clue="6"]');
    await fits('the options', '.gw-options');
    await check_a11y_themes(page, 'host: six long clues');
    await page.waitForSelector('.guesswho-result');
    await fits('the result', '.gw-timeline > li[data-clue="6"]');
    await fits('the result', '#guesswho-fact');
    const [clue6, fact] = await page.$$eval('.gw-timeline > li[data-clue="6"], #guesswho-fact', (ns) => ns.map((n) => n.getBoundingClientRect()));
    assert.ok(clue6.bottom <= fact.top, `the last clue (to ${clue6.bottom}px) runs under the fact (from ${fact.top}px)`);
    const more = await page.$eval('.gw-timeline > li[data-clue="1"]', (li) => {
      const m = li.querySelector('.gw-guessers li.more')?.getBoundingClientRect();
      return m ? m.right <= li.getBoundingClientRect().right : false;
    });
    assert.ok(more, 'the count of the other guessers is in view');
    assert.ok(await page.locator('.gw-guessers li.more').count() > 0, 'a clue with many guessers counts the rest');
    await screenshot(page, 'guesswho-host-forty.png');
    await check_a11y_themes(page, 'host: result with forty guessers');
    assert.deepEqual(errors, []);
    await context.close();

    const phone = await open_page(browser, { ...PHONE, viewport: { width: 320, height: 740 } });
    await phone.page.routeWebSocket(/\/ws\/play$/, (ws) => {
      ws.onMessage((raw) => {
        const m = JSON.parse(String(raw));
        if (m.type !== 'join') return;
        ws.send(JSON.stringify({ type: 'joined', pid: 'p1', token: 'tok1', code: 'WXYZ' }));
        ws.send(JSON.stringify(prompt));
      });
    });
    await phone.page.goto('/play?code=WXYZ');
    await phone.page.fill('#join-name', 'Ana');
    await phone.page.click('#join-button');
    await phone.page.waitForSelector('button.guesswho-answer');
    assert.equal(await phone.page.locator('.gw-earlier li').count(), 5);
    const sizes = await phone.page.$$eval('button.guesswho-answer', (bs) => bs.map((b) => b.getBoundingClientRect().height));
    assert.ok(sizes.every((h) => h >= 44), `thumb-sized answers: ${sizes}`);
    await screenshot(phone.page, 'guesswho-phone-320.png');
    await check_no_scroll(phone.page, 'phone at 320 px with six clues');
    await check_a11y_themes(phone.page, 'phone at 320 px with six clues');
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });
});
