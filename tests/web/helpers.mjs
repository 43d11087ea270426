// Shared set-up for the browser tests: one headless Chromium per test file, pages that record
// their console errors, and the address of the server that run.mjs started.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const BASE_URL = process.env.PLOVERLY_URL ?? '';
if (!BASE_URL) throw new Error('PLOVERLY_URL is not set: run the browser tests through tests/web/run.mjs');

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const ARTIFACTS = process.env.PLOVERLY_ARTIFACTS ?? path.join(ROOT, 'test-artifacts');

export const TV = { viewport: { width: 1600, height: 900 } };
export const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

/** The Debian chromium found on PATH; never a downloaded browser. */
function chromium_path() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium is not on PATH (install the Debian chromium package: scripts/setup.sh)');
}

export async function launch() {
  return chromium.launch({
    executablePath: chromium_path(),
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

/**
 * A new page in its own context (own storage), recording console errors and uncaught exceptions.
 * @param {import('playwright-core').Browser} browser
 * @param {object} options context options (TV or PHONE)
 */
export async function open_page(browser, options) {
  const context = await browser.newContext({ baseURL: BASE_URL, ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (msg) => { if (msg.type() === 'error') errors.push(`console: ${msg.text()}`); });
  page.on('pageerror', (err) => errors.push(`page error: ${err.message}`));
  return { context, page, errors };
}

/** Saves a screenshot under test-artifacts/. */
export async function screenshot(page, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  await page.screenshot({ path: path.join(ARTIFACTS, name), fullPage: false });
}

/**
 * Opens the big screen and waits for its room code and first lobby; the first-run tour, if the
 * server shows it, is skipped unless `keep_tour`.
 */
export async function open_host(browser, { keep_tour = false } = {}) {
  const host = await open_page(browser, TV);
  await host.page.goto('/host');
  await host.page.waitForFunction(() => /^[A-Z2-9]{4}$/.test(document.getElementById('room-code')?.textContent ?? ''));
  await host.page.waitForFunction(() => window.ploverly_host?.state.lobby !== null);
  host.code = await host.page.textContent('#room-code');
  if (!keep_tour && await host.page.isVisible('#tour')) {
    await host.page.click('#tour-skip');
    await host.page.waitForSelector('#tour', { state: 'hidden' });
  }
  return host;
}

/** Opens a phone on the join form of `code`, types a name and joins; waits for its lobby. */
export async function join_phone(browser, code, name) {
  const phone = await open_page(browser, PHONE);
  await phone.page.goto(`/play?code=${code}`);
  await phone.page.fill('#join-name', name);
  await phone.page.click('#join-button');
  await phone.page.waitForSelector('#screen-lobby:not([hidden])');
  return phone;
}

/** The number of player cards on the big screen. */
export function host_cards(page) {
  return page.locator('#players .player-card').count();
}

const AXE_SOURCE = readFileSync(path.join(ROOT, 'node_modules/axe-core/axe.min.js'), 'utf8');

/**
 * Runs axe-core on the page as it is now and fails with every violation found, named by `what`.
 * Animations are finished first, so a fade caught half-way never counts as low contrast.
 */
export async function check_a11y(page, what) {
  if (!await page.evaluate(() => Boolean(window.axe))) await page.addScriptTag({ content: AXE_SOURCE });
  const violations = await page.evaluate(async () => {
    for (const a of document.getAnimations()) { try { a.finish(); } catch { /* infinite ones stay */ } }
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n    ${v.nodes.slice(0, 4).map((n) => `${n.target.join(' ')} ${n.failureSummary?.split('\n').slice(1, 2).join('') ?? ''}`).join('\n    ')}`);
  });
  if (violations.length) throw new Error(`accessibility violations on ${what}:\n  ${violations.join('\n  ')}`);
}

/** Fails when the page scrolls in either direction at its current viewport. */
export async function check_no_scroll(page, what) {
  const size = await page.evaluate(() => ({
    w: document.documentElement.scrollWidth, h: document.documentElement.scrollHeight, vw: innerWidth, vh: innerHeight,
  }));
  if (size.w > size.vw || size.h > size.vh) throw new Error(`${what} scrolls at ${size.vw}x${size.vh}: content is ${size.w}x${size.h}`);
}

/** The theme names of themes.css, as the server reads them. */
export const THEMES = [...readFileSync(path.join(ROOT, 'web/static/themes.css'), 'utf8').matchAll(/\[data-theme="([a-z0-9_-]+)"\]/g)].map((m) => m[1]);

/** Runs axe on the page once in every theme, then puts the page's own theme back. */
export async function check_a11y_themes(page, what) {
  const own = await page.evaluate(() => document.documentElement.dataset.theme);
  try {
    for (const theme of THEMES) {
      await page.evaluate((t) => { document.documentElement.dataset.theme = t; }, theme);
      await check_a11y(page, `${what} (theme ${theme})`);
    }
  } finally {
    await page.evaluate((t) => { document.documentElement.dataset.theme = t ?? ''; }, own);
  }
}

/**
 * A room for playing a whole game: the big screen with `settings` sent (and `ready` true of its
 * state once they are in), and three phones, Ann, Ben and Cat, the third on a 360 px screen.
 * `room.both(what, name)` saves the big screen and a phone (the small one unless given) under
 * bonus-host-<name>.png and bonus-phone-<name>.png, checks both with axe and the phone for overflow.
 */
export async function game_room(browser, settings, ready) {
  const host = await open_host(browser);
  await host.page.evaluate((s) => window.ploverly_host.socket.send({ type: 'settings', settings: s }), settings);
  await host.page.waitForFunction(ready);
  const phones = [];
  for (const name of ['Ann', 'Ben', 'Cat']) phones.push({ name, ...await join_phone(browser, host.code, name) });
  // The smallest phone the screens must fit.
  await phones[2].page.setViewportSize({ width: 360, height: 740 });
  await host.page.waitForFunction(() => document.querySelectorAll('#players .player-card').length === 3);
  const both = async (what, name, phone = phones[2]) => {
    await screenshot(host.page, `bonus-host-${name}.png`);
    await screenshot(phone.page, `bonus-phone-${name}.png`);
    await check_a11y(host.page, `host: ${what}`);
    await check_a11y(phone.page, `phone: ${what}`);
    await check_no_scroll(phone.page, `phone ${what}`);
  };
  return { host, phones, both };
}
