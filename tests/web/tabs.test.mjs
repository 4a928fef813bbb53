// Tabs of the page share one settings record: each store reads the stored
// record in its transaction and adds only what its own game did, so a tab's
// hiscore or option survives whatever another tab stores or leaves; another
// tab's hiscore screen shows the new table; a tab that owes nothing writes
// nothing; and a loaded state lowers no hiscore of a record of any length.
// Two tabs are two frames of one page: the same origin, storage and channel.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { clearStorage, headlessReplay, onFirstStart, open, Press, Release, reload, storedSettings, storedValue, storeValue, suiteReplay, waitReady } from './harness.mjs';

// The suite's full game: its game over enters its score.
const text = suiteReplay('full-game');
const events = text.split('\n').filter((l) => l.startsWith('key ')).map((l) => l.split(' ').slice(1).map(Number));
const ticks = Number(/^ticks (\d+)$/m.exec(text)[1]);
const seed = Number(/^seed (\d+)$/m.exec(text)[1]);
const record = (scores, length = 16, speed = 2) => {
  const data = Buffer.alloc(Math.max(length, 16));
  scores.forEach((s, i) => data.writeUInt32LE(s, 4 * i));
  data[12] = 8;
  data[13] = speed;
  for (let i = 16; i < length; ++i) data[i] = 0xe0 + i;
  const head = Buffer.from([length, 0, length, 0]);
  return Buffer.concat([head, data.subarray(0, length), Buffer.from('000000007f514f56', 'hex')]);
};
const Empty = record([0, 0, 0]);
const score = headlessReplay(text.replace(/^settings .*$/m, `settings ${Empty.subarray(4, 20).toString('hex')}`))
  .settings.readUInt32LE(4);
const table = (file) => [0, 1, 2].map((i) => Buffer.from(file).readUInt32LE(4 + 4 * i));
const Select = 86, Down = 56, Back = 11;

// Frames of the page in test mode with the full game's seed, ready.
const addTabs = (page, url, names) => page.evaluate(([names, src]) => Promise.all(names.map((name) => new Promise((resolve) => {
  const frame = document.createElement('iframe');
  frame.id = name;
  frame.src = src;
  document.body.append(frame);
  const ready = () => (frame.contentWindow?.morvathelquint && frame.contentDocument.body.classList.contains('ready')
    ? resolve() : setTimeout(ready, 10));
  ready();
}))), [names, `${url}?test&seed=${seed}`]);
// Plays events from tick `from` to tick `to` in a tab, a tick at a time; then waits for its stores.
const play = (page, name, from, to, evs = events) => page.evaluate(async ([name, evs, from, to]) => {
  const game = document.getElementById(name).contentWindow.morvathelquint;
  for (let t = from; t < to; ++t) {
    for (const [tick, kind, code] of evs) if (tick === t) game.key(kind, code);
    game.tick();
  }
  await game.stored();
}, [name, evs, from, to]);
// Key presses a tick apart, from tick 0.
const presses = (...codes) => codes.flatMap((code, i) => [[2 * i, Press, code], [2 * i + 1, Release, code]]);
const close = (page, name) => page.evaluate((name) => document.getElementById(name).remove(), name);

async function start(page, url, file) {
  await clearStorage(page, url);
  await storeValue(page, [...file]);
  await open(page, url, `&seed=${seed}`);
}

test('a tab left idle takes back nothing another tab scored', () => onFirstStart(async ({ page, url }) => {
  assert.ok(score > 0, 'the full game scores');
  await start(page, url, Empty);
  await addTabs(page, url, ['a', 'b']);
  await play(page, 'a', 0, ticks + 1);
  assert.deepEqual(table(await storedSettings(page)), [score, 0, 0], 'stored at the game over');
  await close(page, 'b');
  assert.deepEqual(table(await storedSettings(page)), [score, 0, 0], 'an idle tab closed');

}));

test('an option chosen in one tab outlives another tab left idle', () => onFirstStart(async ({ page, url }) => {
  await start(page, url, Empty);
  await addTabs(page, url, ['a', 'b']);
  // The menu, its options, the ship speed from 2 to 3, back to the menu and the title.
  await play(page, 'a', 0, 13, presses(Select, Down, Select, Select, Back, Back));
  assert.equal((await storedSettings(page))[17], 3, 'stored on leaving the options');
  await close(page, 'b');
  assert.equal((await storedSettings(page))[17], 3, 'after the idle tab closed');
}));

test('two tabs that score the same each keep their entry', () => onFirstStart(async ({ page, url }) => {
  await start(page, url, Empty);
  await addTabs(page, url, ['a', 'b']);
  await play(page, 'a', 0, ticks + 1);
  await play(page, 'b', 0, ticks + 1);
  assert.deepEqual(table(await storedSettings(page)), [score, score, 0]);
  await close(page, 'a');
  await close(page, 'b');
  assert.deepEqual(table(await storedSettings(page)), [score, score, 0], 'after both closed');
}));

test('hiding and leaving a page that owes nothing writes nothing', () => onFirstStart(async ({ page, url }) => {
  await start(page, url, record([300, 200, 100]));
  await storeValue(page, 7, 'serial');
  await reload(page);
  await waitReady(page);
  const hide = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  await hide(false);
  await page.evaluate(() => window.morvathelquint.stored());
  await reload(page);
  await waitReady(page);
  await page.evaluate(() => window.morvathelquint.stored());
  assert.equal(await storedValue(page, 'serial'), 7, 'no store begun a write');
  assert.equal(await page.evaluate(() => localStorage.getItem('morvathelquint:serial')), null, 'nor a copy');
}));

test('a state loaded over a game over leaves the stored hiscores of every record length', () => onFirstStart(async ({ page, url }) => {
  for (const length of [12, 16, 20]) {
    // A state taken over a table of 5, 4, 3; loaded over a file of 300, 200, 100, then the page left.
    await start(page, url, record([5, 4, 3]));
    await page.evaluate(() => window.morvathelquint.saveState());
    const file = record([300, 200, 100], length);
    await storeValue(page, [...file]);
    await storeValue(page, 99, 'serial');
    await reload(page);
    await waitReady(page);
    await page.evaluate(async () => {
      await window.morvathelquint.loadState();
      window.morvathelquint.tick(3);
    });
    await reload(page);
    await waitReady(page);
    assert.deepEqual(Buffer.from(await storedSettings(page)), file, `${length}-byte record`);
  }
}));
