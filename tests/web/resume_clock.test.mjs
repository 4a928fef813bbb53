// The game left in progress, on the page's own clock (not ?test), as a player
// leaves it: paused with P, then the page reloaded or its tab closed; the next
// start offers it, select brings it back on the picture it was left on, and P
// plays on at the game's pace. (The ?test cases are in resume.test.mjs.)
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { canvasLevels, lacks, onFirstStart, reload, waitReady } from './harness.mjs';

const Pace = 1000 / 30;
const Tolerance = 0.2;
const Offer = 'Resume the game you left? (select: resume, back: new game)';

// Ticks a second over at least ms of real time, from one animation frame to a later one.
const tickRate = (page, ms) => page.evaluate((ms) => new Promise((resolve) => {
  let start;
  const frame = () => requestAnimationFrame(() => {
    const now = performance.now(), ticks = window.morvathelquint.ticks;
    if (!start) start = { now, ticks };
    if (now - start.now < ms) return frame();
    resolve((ticks - start.ticks) / ((now - start.now) / 1000));
  });
  frame();
}), ms);
const ticksOn = async (page, more) => {
  const from = await page.evaluate(() => window.morvathelquint.ticks);
  await page.waitForFunction(([from, more]) => window.morvathelquint.ticks >= from + more, [from, more]);
};
const noticeSays = (page, text) => page.waitForFunction((text) => document.getElementById('notice').textContent === text, text)
  .catch(async () => assert.fail(`the notice says ${JSON.stringify(await page.locator('#notice').innerText())}, not ${JSON.stringify(text)}`));

// Into a game with Enter, steering a moment, then paused: the picture the game is left on.
async function playAndPause(page) {
  await waitReady(page);
  for (let presses = 0; !(await page.evaluate(() => window.morvathelquint.inGame)) && presses < 6; ++presses) {
    await page.keyboard.press('Enter');
    await ticksOn(page, 3);
  }
  assert.ok(await page.evaluate(() => window.morvathelquint.inGame), 'Enter leads into a game');
  await page.keyboard.down('ArrowLeft');
  await ticksOn(page, 10);
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.press('KeyP');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key');
  return canvasLevels(page);
}
// The next start: offered, resumed paused on that picture, then played on at the game's pace.
async function resumes(page, left) {
  await waitReady(page);
  await noticeSays(page, Offer);
  await page.keyboard.press('Enter');
  await noticeSays(page, 'The game you left, paused where it was: press a key to go on.');
  assert.ok(await page.evaluate(() => window.morvathelquint.inGame));
  assert.equal(await canvasLevels(page), left, 'the picture the game was left on');
  await page.keyboard.press('KeyP');
  const rate = await tickRate(page, 1000);
  console.log(`ticks after resuming: ${rate.toFixed(1)} a second`);
  assert.ok(Math.abs(rate - Pace) <= Tolerance * Pace, `${rate.toFixed(1)} ticks a second after resuming, not within 20 % of ${Pace.toFixed(1)}`);
  assert.ok(await page.evaluate(() => window.morvathelquint.inGame), 'the game goes on');
}

test('a game left by a reload comes back on the page\'s clock', () => onFirstStart(async ({ page }) => {
  const left = await playAndPause(page);
  await reload(page);
  await resumes(page, left);
}, { testMode: false }));

test('a game left by closing its tab comes back in the next tab', { skip: lacks('tabs') }, () => onFirstStart(async ({ context, url }) => {
  const tab = await context.newPage();
  await tab.goto(url);
  const left = await playAndPause(tab);
  await tab.close({ runBeforeUnload: true });
  const next = await context.newPage();
  await next.goto(url);
  await resumes(next, left);
  await next.close();
}, { testMode: false }));
