// A first start in the browser: the intro, then the title, as the headless runner shows them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { IntroTicks, assertSameFrames, distinctFrames, headless, onFirstStart, tickFrames } from './harness.mjs';

test('first start shows the intro and reaches the title', () => onFirstStart(async ({ page }) => {
  // Before the first tick the handheld's display is its power-on white: the page shows none of it.
  const opaque = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 96, 92).data;
    return data.filter((v, i) => i % 4 === 3 && v > 0).length;
  });
  assert.equal(opaque, 0, 'nothing drawn before the first paint');
  const ticks = IntroTicks + 20;
  const shown = await tickFrames(page, ticks);
  const runner = headless([], ticks);
  assertSameFrames(shown, runner.frames, 'intro');
  // The intro scrolls: its frames differ from each other; the title then stays.
  assert.ok(distinctFrames(shown.slice(0, IntroTicks - 1)) > 100, 'the intro scrolls');
  const title = shown.slice(IntroTicks + 1);
  assert.equal(distinctFrames(title), 1, 'the title stays put');
  assert.notEqual(title[0], shown[0]);
  // A static host: the page is just the game, with no board control and no request for a board.
  await page.waitForFunction(() => window.morvathelquint.board !== undefined);
  assert.equal(await page.evaluate(() => window.morvathelquint.board), null);
  assert.equal(await page.evaluate(() => document.getElementById('board')), null);
  assert.deepEqual(await page.evaluate(() => performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)
    .filter((name) => /health|board/.test(name))), []);
}));
