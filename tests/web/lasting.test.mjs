// What the page asks of the browser so that a game lasts: persistent storage
// at the first hiscore stored, and a screen wake lock while a game is played.
// The browser's answers are the test's own (no engine grants either headless).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { clearStorage, onFirstStart, open, storeValue, suiteReplay } from './harness.mjs';

// The full game of the replay suite, from a settings file with its options
// and an empty hiscore table: its game over enters the first hiscore.
const text = suiteReplay('full-game');
const events = text.split('\n').filter((l) => l.startsWith('key ')).map((l) => l.split(' ').slice(1).map(Number));
const ticks = Number(/^ticks (\d+)$/m.exec(text)[1]);
const seed = Number(/^seed (\d+)$/m.exec(text)[1]);
const EmptyTable = Buffer.from('10001000' + '00000000000000000000000008020000' + '000000007f514f56', 'hex');
// Still in the game: its game over comes at tick 1884, and the hiscore with it.
const InGameTicks = 1850;

async function startFullGame(page, url) {
  await clearStorage(page, url);
  await storeValue(page, [...EmptyTable]);
  await open(page, url, `&seed=${seed}`);
}
// Plays the run's events from tick `from` up to tick `to`, a tick at a time.
const play = (page, from, to) => page.evaluate(([events, from, to]) => {
  const game = window.morvathelquint;
  for (let t = from; t < to; ++t) {
    for (const [tick, kind, code] of events) if (tick === t) game.key(kind, code);
    game.tick();
  }
}, [events, from, to]);
const hide = (page, hidden) => page.evaluate((hidden) => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);

test('persistent storage is asked for at the first hiscore stored, and "more" says whether it is', () => onFirstStart(async ({ page, url }) => {
  await startFullGame(page, url);
  // The browser's own answer, whichever it is.
  await page.waitForFunction(() => document.getElementById('store-kind').textContent !== '');
  assert.match(await page.evaluate(() => document.getElementById('store-kind').textContent),
    /^saved data: (persistent|not persistent \(the browser may clear it\)|this browser cannot be asked to keep it)$/);
  // WebKitGTK has no storage manager: there the test gives it one.
  await page.evaluate(() => {
    window.persistAsked = 0;
    let granted = false;
    if (!navigator.storage) Object.defineProperty(navigator, 'storage', { configurable: true, value: {} });
    navigator.storage.persisted = async () => granted;
    navigator.storage.persist = async () => {
      ++window.persistAsked;
      granted = true;
      return true;
    };
  });
  await play(page, 0, InGameTicks);
  assert.equal(await page.evaluate(() => window.persistAsked), 0, 'not at load, nor in the game');
  await play(page, InGameTicks, ticks);
  await page.waitForFunction(() => window.persistAsked > 0);
  await page.click('#more summary');
  await page.waitForFunction(() => document.getElementById('store-kind').textContent === 'saved data: persistent');
  assert.ok(await page.locator('#store-kind').isVisible(), 'in the "more" list');
  // The options saved again, with the hiscore: asked once a visit.
  await page.evaluate(() => window.morvathelquint.teardown());
  await page.evaluate(() => window.morvathelquint.boot());
  await play(page, 0, 30);
  assert.equal(await page.evaluate(() => window.persistAsked), 1);
}));

test('the screen is kept awake while a game is played, not paused, hidden or at the game over', () => onFirstStart(async ({ page, url }) => {
  await startFullGame(page, url);
  await page.evaluate(() => {
    window.locks = [];
    Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
      async request(type) {
        window.locks.push(type);
        const lock = new EventTarget();
        lock.release = async () => { window.locks.push('released'); };
        return lock;
      },
    } });
  });
  const locks = () => page.evaluate(() => window.locks.join(' '));
  await play(page, 0, 10);
  assert.equal(await locks(), '', 'none on the title and menus');
  await play(page, 10, 200);
  assert.ok(await page.evaluate(() => window.morvathelquint.inGame));
  await page.waitForFunction(() => window.locks.length === 1);
  assert.equal(await locks(), 'screen', 'in a game');
  await page.keyboard.press('KeyP');
  await page.waitForFunction(() => window.locks.length === 2);
  await page.keyboard.press('KeyP');
  await page.waitForFunction(() => window.locks.length === 3);
  assert.equal(await locks(), 'screen released screen', 'paused, then playing again');
  await hide(page, true);
  await page.waitForFunction(() => window.locks.length === 4);
  await hide(page, false);
  await page.waitForFunction(() => window.locks.length === 5);
  assert.equal(await locks(), 'screen released screen released screen', 'hidden, then shown');
  await play(page, 200, ticks);
  assert.equal(await page.evaluate(() => window.morvathelquint.inGame), false);
  await page.waitForFunction(() => window.locks.length === 6);
  assert.equal(await locks(), 'screen released screen released screen released', 'let go at the game over');
}));
