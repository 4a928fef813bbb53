// Pause: on blur and when hidden, by P, and by Escape during a game; a key, a
// tap or the focus coming back resumes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Press, Release, assertSameFrames, headless, keyEvents, onFirstStart, playKeys, tickFrames } from './harness.mjs';

const overlayShown = (page) => page.evaluate(() => getComputedStyle(document.getElementById('paused')).display !== 'none');
const paints = (page) => page.evaluate(() => window.morvathelquint.paints);
// The clock has stopped: no paint for a while.
async function assertStopped(page, what) {
  const before = await paints(page);
  await page.waitForTimeout(300);
  assert.equal(await paints(page), before, `${what}: no tick while paused`);
}
const assertRuns = (page) => paints(page).then((before) => page.waitForFunction((before) => window.morvathelquint.paints >= before + 3, before));

test('the page pauses on blur and resumes on focus; P pauses and a key or a tap resumes', () => onFirstStart(async ({ page }) => {
  await page.waitForFunction(() => window.morvathelquint && window.morvathelquint.paints >= 3);
  assert.equal(await overlayShown(page), false);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'focus');
  assert.equal(await overlayShown(page), true, 'PAUSED shown');
  assert.match(await page.locator('#paused').innerText(), /PAUSED/);
  await assertStopped(page, 'blur');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  assert.equal(await overlayShown(page), false);
  await assertRuns(page);

  for (const resume of ['key', 'tap']) {
    await page.keyboard.press('KeyP');
    assert.equal(await overlayShown(page), true, `P pauses (${resume})`);
    await assertStopped(page, 'P');
    if (resume === 'key') await page.keyboard.press('Digit4');
    else await page.locator('#paused').click();
    assert.equal(await overlayShown(page), false, `${resume} resumes`);
    await assertRuns(page);
  }
  // The key that resumed went no further.
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), []);
}, { testMode: false }));

test('Escape during a game pauses first; a second Escape leaves the game', () => onFirstStart(async ({ page }) => {
  const toGame = [[2, 'down', 'Enter'], [3, 'up', 'Enter'], [4, 'down', 'Enter'], [5, 'up', 'Enter'],
    [6, 'down', 'Enter'], [7, 'up', 'Enter'], [8, 'down', 'ArrowLeft'], [12, 'up', 'ArrowLeft']];
  const frames = await playKeys(page, toGame, 20);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key', 'the first Escape pauses');
  assert.equal(await overlayShown(page), true);
  await page.keyboard.down('Escape');
  assert.equal(await overlayShown(page), false, 'the second resumes');
  frames.push(...await tickFrames(page, 2));
  await page.keyboard.up('Escape');
  frames.push(...await tickFrames(page, 8));
  const events = [...keyEvents(toGame), [20, Press, 11], [22, Release, 11]];
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), events, 'and goes back');
  assertSameFrames(frames, headless(events, 30).frames, 'escape');

  // On the title Escape is the back key at once.
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), null);
}));

test('K pauses, then steps the paused game a tick at a time', () => onFirstStart(async ({ page }) => {
  const runner = headless([], 13).frames;
  await tickFrames(page, 10);
  await page.keyboard.press('KeyK');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key', 'the first K pauses');
  const display = () => page.evaluate(() => [...window.morvathelquint.display()].map((v) => Math.min(v, 3)).join(''));
  for (let t = 10; t < 13; ++t) {
    await page.keyboard.press('KeyK');
    assert.equal(await display(), runner[t], `tick ${t + 1}`);
  }
  assert.equal(await overlayShown(page), true, 'still paused');
}));

test('paused, Tab keeps the focus on the game, F2 saves a state, P resumes; the notice goes', () => onFirstStart(async ({ page }) => {
  await tickFrames(page, 10);
  await page.keyboard.press('KeyP');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'the focus stays with the game');
  await page.keyboard.press('F2');
  await page.waitForFunction(() => /saved in slot 0/.test(document.getElementById('notice').textContent));
  await page.keyboard.press('KeyP');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), null, 'P resumes');
  await page.waitForFunction(() => document.getElementById('notice').hidden, null, { timeout: 12000 });
}));
