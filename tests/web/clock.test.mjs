// The page as a player gets it, on its own clock (not ?test): the first start,
// a game played with real key presses, watched runs, pause, fast-forward, slow
// motion and rewind. Rates are ticks (or paints) per second of real time as
// the page itself measures them, between two animation frames, each read after
// the page's own frame has run; the times taken are reported, never asserted.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { IntroTicks, canvasLevels, firstDifference, headlessReplay, onFirstStart, waitReady } from './harness.mjs';

// The game's tick is 30 ms: 33.3 ticks, and as many paints, a second.
const Pace = 1000 / 30;
const Tolerance = 0.2;
const watching = (page) => page.evaluate(() => window.morvathelquint.watching);

// Ticks and paints a second over at least ms of real time, from one animation frame to a later one.
const rates = (page, ms) => page.evaluate((ms) => new Promise((resolve) => {
  const game = window.morvathelquint;
  let start;
  const frame = () => requestAnimationFrame(() => {
    const now = performance.now();
    if (!start) start = { now, ticks: game.ticks, paints: game.paints };
    if (now - start.now < ms) return frame();
    const seconds = (now - start.now) / 1000;
    resolve({ seconds, ticks: (game.ticks - start.ticks) / seconds, paints: (game.paints - start.paints) / seconds });
  });
  frame();
}), ms);
function assertRate(measured, expected, what) {
  console.log(`${what}: ${measured.toFixed(1)} a second (${expected.toFixed(1)} expected)`);
  assert.ok(Math.abs(measured - expected) <= Tolerance * Math.abs(expected),
    `${what}: ${measured.toFixed(1)} a second, not within ${Tolerance * 100} % of ${expected.toFixed(1)}`);
}
// Animation frames counted, the page's own running in each.
const frames = (page, n) => page.evaluate((n) => new Promise((resolve) => {
  const frame = () => requestAnimationFrame(() => (--n > 0 ? frame() : resolve()));
  frame();
}), n);
// Waits until the page has run this many more ticks.
const ticksOn = async (page, more) => {
  const from = await page.evaluate(() => window.morvathelquint.ticks);
  await page.waitForFunction(([from, more]) => window.morvathelquint.ticks >= from + more, [from, more]);
};

// A player opening the page for the first time: the first frame, then the
// intro at the game's pace to the title, with no key pressed.
test('a first start plays its intro at the game\'s pace and reaches the title', () => onFirstStart(async ({ page }) => {
  await waitReady(page);
  await page.waitForFunction(() => window.morvathelquint.firstFrame !== null);
  console.log(`first frame ${(await page.evaluate(() => window.morvathelquint.firstFrame)).toFixed(0)} ms after navigation start`);
  const intro = await rates(page, 1500);
  assertRate(intro.ticks, Pace, 'intro ticks');
  assertRate(intro.paints, Pace, 'intro paints');
  await page.waitForFunction(() => document.body.classList.contains('title'), undefined, { timeout: 10_000 });
  const [ticks, now] = await page.evaluate(() => [window.morvathelquint.ticks, performance.now()]);
  assert.ok(ticks >= IntroTicks, `the title after the intro's ${IntroTicks} ticks, not at ${ticks}`);
  console.log(`title at tick ${ticks}, ${now.toFixed(0)} ms after navigation start`);
}, { testMode: false }));

// From the title into a game and through it with the keyboard as a player
// presses it; the run the page recorded, played by the runner, ends on the
// picture the page shows.
test('a game is played with real key presses, and the page records what it showed', () => onFirstStart(async ({ page }) => {
  await waitReady(page);
  const game = () => page.evaluate(() => window.morvathelquint.inGame);
  for (let presses = 0; !(await game()) && presses < 6; ++presses) {
    await page.keyboard.press('Enter');
    await ticksOn(page, 3);
  }
  assert.ok(await game(), 'Enter leads from the intro into a game');
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('Space');
  await ticksOn(page, 15);
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.down('ArrowUp');
  await ticksOn(page, 10);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.up('Space');
  await ticksOn(page, 5);
  await page.keyboard.press('KeyP');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key');
  // The codes the game got: Enter, left, fire, up (pressed and released).
  const codes = new Set((await page.evaluate(() => window.morvathelquint.keyLog)).map(([, , code]) => code));
  assert.deepEqual([...codes].sort((a, b) => a - b), [50, 52, 53, 86]);
  const text = await page.evaluate(() => window.morvathelquint.replay());
  const runner = headlessReplay(text).frames;
  const shown = await canvasLevels(page);
  assert.equal(shown, runner.at(-1), `the last frame, first at ${firstDifference(shown, runner.at(-1))}`);
}, { testMode: false }));

// A short run: Enter at tick 10 goes from the intro to the title, which stays.
const watched = (seed) => `morvathelquint-replay 1\nseed ${seed}\nsettings none\nkey 10 257 86\nkey 10 263 86\nticks 60\n`;
const link = (text) => `#replay=${zlib.deflateRawSync(Buffer.from(text)).toString('base64url')}`;
// The run is watched from its start to its end at the game's pace and ends on
// the runner's last frame; a key then gives the player's own game, on the clock.
async function watchToTheEnd(page, how, text) {
  await page.waitForFunction(() => window.morvathelquint && window.morvathelquint.watching !== 0);
  // The run's end is marked by the page, at the first animation frame that finds it over, so
  // that the rate does not count the time a busy machine takes to ask.
  const started = await page.evaluate(() => {
    const game = window.morvathelquint;
    window.watchEnded = null;
    const frame = () => requestAnimationFrame(() => {
      if (game.watching === 2) window.watchEnded = [performance.now(), game.paints];
      else frame();
    });
    frame();
    return [performance.now(), game.paints];
  });
  // Three times the run's length, to say how far it got if it does not end.
  const ticks = Number(/^ticks (\d+)$/m.exec(text)[1]);
  await page.waitForFunction(() => window.watchEnded !== null, undefined, { timeout: 3 * ticks * 30 + 2000 })
    .catch(() => {});
  const [ended, now, paints] = await page.evaluate(() => [window.watchEnded, performance.now(), window.morvathelquint.paints]);
  assert.ok(ended, `${how}: the watched run did not end (${paints} paints in ${(now - started[0]).toFixed(0)} ms)`);
  assertRate((ended[1] - started[1]) / ((ended[0] - started[0]) / 1000), Pace, `${how}: paints while watching`);
  const shown = await canvasLevels(page);
  const last = headlessReplay(text).frames.at(-1);
  assert.equal(shown, last, `${how}: the run's last frame, first at ${firstDifference(shown, last)}`);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.morvathelquint.watching === 0);
  assertRate((await rates(page, 1000)).ticks, Pace, `${how}: the player's own game after it`);
}

test('links are watched at the game\'s pace, opened anew and in a tab running the game', () => onFirstStart(async ({ page, url }) => {
  await page.goto(`${url}${link(watched(3))}`);
  await waitReady(page);
  await watchToTheEnd(page, 'a link opened', watched(3));
  await page.evaluate((hash) => { location.hash = hash; }, link(watched(4)));
  await watchToTheEnd(page, 'a link in the running tab', watched(4));
}, { testMode: false }));

test('a replay file is watched at the game\'s pace', () => onFirstStart(async ({ page }) => {
  await waitReady(page);
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'short.replay'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, watched(5));
  await watchToTheEnd(page, 'a file dropped', watched(5));
  assert.equal(await watching(page), 0);
}, { testMode: false }));

// P stops the clock; P again goes on from where it stopped, the paused time not made up.
test('pause stops the clock and resume goes on at the game\'s pace', () => onFirstStart(async ({ page }) => {
  await waitReady(page);
  await ticksOn(page, 5);
  await page.keyboard.press('KeyP');
  const paused = await page.evaluate(() => window.morvathelquint.ticks);
  await frames(page, 20);
  assert.equal(await page.evaluate(() => window.morvathelquint.ticks), paused, 'no tick while paused');
  await page.keyboard.press('KeyP');
  await frames(page, 1);
  const resumed = await page.evaluate(() => window.morvathelquint.ticks);
  assert.ok(resumed - paused <= 7, `resumed without a burst: ${resumed - paused} ticks in the first frame`);
  assertRate((await rates(page, 1000)).ticks, Pace, 'ticks after resume');
}, { testMode: false }));

// The pixels where the canvas differs from the display the game shows (read
// in one task, so no tick comes between), as "x,y" and their bounding box.
const overDisplay = (page) => page.evaluate(() => {
  const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 96, 92).data;
  const display = window.morvathelquint.display();
  const level = (i) => [0, 0x55, 0xaa, 0xff].indexOf(data[4 * i]);
  const pixels = [];
  for (let i = 0; i < display.length; ++i) if (level(i) !== Math.min(display[i], 3)) pixels.push(i);
  const xs = pixels.map((i) => i % 96), ys = pixels.map((i) => Math.floor(i / 96));
  return { pixels: pixels.join(' '), left: Math.min(...xs), bottom: Math.max(...ys) };
});

// Held keys: Tab four times the pace, E half of it, R one tick back a tick's
// time; each with its mark in the display's top right corner while held.
test('fast-forward, slow motion and rewind run at their rates, with their marks', () => onFirstStart(async ({ page }) => {
  await waitReady(page);
  await ticksOn(page, 40);
  const holds = [['Tab', 'fast', 'fast-forward', 4 * Pace], ['KeyE', 'slow', 'slow motion', Pace / 2], ['KeyR', 'rewind', 'rewind', -Pace]];
  const marks = new Set();
  for (const [key, travel, what, rate] of holds) {
    await page.keyboard.down(key);
    await page.waitForFunction((what) => window.morvathelquint.travel === what, travel);
    const held = await rates(page, 1200);
    const mark = await overDisplay(page);
    await page.keyboard.up(key);
    await page.waitForFunction(() => window.morvathelquint.travel === null);
    assertRate(held.ticks, rate, `${what} ticks`);
    assert.ok(mark.pixels && mark.left >= 96 - 16 && mark.bottom < 8, `${what}: a mark in the top right corner (${JSON.stringify(mark)})`);
    marks.add(mark.pixels);
    assert.equal((await overDisplay(page)).pixels, '', `${what}: the mark goes with the key`);
  }
  assert.equal(marks.size, holds.length, 'each its own mark');
  assertRate((await rates(page, 800)).ticks, Pace, 'ticks after letting go');
}, { testMode: false }));
