// Save states, rewind, the display filters and palette cycling: features
// around the game that work on it from the outside.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { assertSameFrames, canvasLevels, headless, keyEvents, onFirstStart, playKeys, reload, scriptText, storedValue, storeValue, tickFrames, waitReady } from './harness.mjs';

const ToGame = [[2, 'down', 'Enter'], [3, 'up', 'Enter'], [4, 'down', 'Enter'], [5, 'up', 'Enter'],
  [6, 'down', 'Enter'], [7, 'up', 'Enter'], [8, 'down', 'ArrowRight'], [9, 'down', 'Space'], [20, 'up', 'ArrowRight'],
  [22, 'up', 'Space']];
const display = (page) => page.evaluate(() => [...window.morvathelquint.display()].map((v) => Math.min(v, 3)).join(''));

test('a state saved, the game played on, the state loaded: the runner\'s frames from that snapshot', () => onFirstStart(async ({ page }) => {
  await playKeys(page, ToGame, 40);
  await page.keyboard.press('F2');
  await page.waitForFunction(() => /saved in slot 0/.test(document.getElementById('notice').textContent));
  await page.evaluate(() => window.morvathelquint.stored());
  const state = await storedValue(page, 'state-0');
  assert.ok(state instanceof Uint8Array && state.length > 1000, 'the state is in IndexedDB');
  const saved = await display(page);
  await playKeys(page, [[0, 'down', 'ArrowLeft'], [10, 'down', 'Space'], [25, 'up', 'ArrowLeft'], [28, 'up', 'Space']], 30);
  assert.notEqual(await display(page), saved);

  await page.keyboard.press('F4');
  await page.waitForFunction(() => /loaded from slot 0/.test(document.getElementById('notice').textContent));
  assert.equal(await display(page), saved, 'the display as it was saved');
  const after = [[0, 'down', 'Numpad9'], [6, 'down', 'Space'], [20, 'up', 'Numpad9'], [30, 'up', 'Space']];
  const frames = await playKeys(page, after, 40);
  assertSameFrames(frames, headless(keyEvents(after), 40, null, { loadState: state }).frames, 'after the load');
  // A run that went back is no longer one replay.
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), []);
}));

test('Shift+F4 and "undo load" go back to the game a load replaced, once', () => onFirstStart(async ({ page }) => {
  const notice = (pattern) => page.waitForFunction((source) => new RegExp(source).test(document.getElementById('notice').textContent), pattern.source);
  await playKeys(page, ToGame, 40);
  await page.keyboard.press('F2');
  await notice(/saved in slot 0/);
  await playKeys(page, [[0, 'down', 'ArrowLeft'], [25, 'up', 'ArrowLeft']], 30);
  const replaced = await display(page);
  await page.keyboard.press('F4');
  await notice(/loaded from slot 0/);
  assert.notEqual(await display(page), replaced);
  await page.keyboard.down('Shift');
  await page.keyboard.press('F4');
  await page.keyboard.up('Shift');
  await notice(/^Load undone/);
  assert.equal(await display(page), replaced, 'the game the load replaced');
  await page.keyboard.press('F4');
  await notice(/loaded from slot 0/);
  await page.click('#more summary');
  await page.click('#undo-load');
  await notice(/^Load undone/);
  assert.equal(await display(page), replaced, 'the more list\'s "undo load" too');
  await page.keyboard.down('Shift');
  await page.keyboard.press('F4');
  await page.keyboard.up('Shift');
  await notice(/^Load not undone: no load to undo\.$/);
  assert.equal(await display(page), replaced, 'once');
}));

test('F6 and F7 show a slot\'s picture, its time and screen over the display until the next key', () => onFirstStart(async ({ page }) => {
  const notice = (pattern) => page.waitForFunction((source) => new RegExp(source).test(document.getElementById('notice').textContent), pattern.source);
  await playKeys(page, ToGame, 40);
  const saved = await display(page);
  await page.keyboard.press('F2');
  await notice(/saved in slot 0/);
  await playKeys(page, [[0, 'down', 'ArrowLeft'], [25, 'up', 'ArrowLeft']], 30);
  await page.keyboard.press('KeyP');
  const now = await display(page);
  assert.notEqual(now, saved);
  await page.keyboard.press('F7');
  await notice(/^Save state slot 1\.$/);
  assert.equal(await canvasLevels(page), now, 'an empty slot shows no picture');
  await page.keyboard.press('F6');
  await notice(/^Slot 0, \d\d?:\d\d( [AP]M)?, in a game, \d+ points\.$/);
  // The canvas once drawn: within a few animation frames.
  const shows = async (levels) => {
    for (let tries = 0; tries < 100 && await canvasLevels(page) !== levels; ++tries) await new Promise((r) => setTimeout(r, 20));
    return canvasLevels(page);
  };
  assert.equal(await shows(saved), saved, 'the slot\'s picture');
  await page.keyboard.press('KeyX');
  assert.equal(await shows(now), now, 'a key takes it away');
}));

// The headless runner's snapshot (x86-64) after these keys and ticks.
function runnerSnapshot(events, ticks) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-web-'));
  try {
    fs.writeFileSync(path.join(folder, 'keys.txt'), scriptText(events));
    const result = spawnSync(process.env.MORVATHELQUINT_HEADLESS, ['--ticks', String(ticks), '--keys', path.join(folder, 'keys.txt'),
      '--settings', path.join(folder, 'settings'), '--save-state', path.join(folder, 'state')], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`headless runner failed: ${result.stderr}`);
    return fs.readFileSync(path.join(folder, 'state'));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

test('a snapshot taken by the headless runner loads in the page and goes on to the runner\'s frames', () => onFirstStart(async ({ page }) => {
  const events = keyEvents(ToGame);
  const state = runnerSnapshot(events, 40);
  const before = headless(events, 40).frames[39];
  await playKeys(page, [], 5);
  await storeValue(page, [...state], 'state-0');
  await page.keyboard.press('F4');
  await page.waitForFunction(() => /loaded from slot 0/.test(document.getElementById('notice').textContent));
  assert.equal(await display(page), before, 'the runner\'s display at the snapshot');
  const after = [[0, 'down', 'Numpad7'], [4, 'down', 'Space'], [18, 'up', 'Numpad7'], [25, 'up', 'Space']];
  const frames = await playKeys(page, after, 40);
  assertSameFrames(frames, headless(keyEvents(after), 40, null, { loadState: state }).frames, 'after the load');
}));

test('rewinding steps back through the last ticks, one tick a step', () => onFirstStart(async ({ page }) => {
  const frames = await playKeys(page, ToGame, 30);
  assert.equal(await page.evaluate(() => window.morvathelquint.rewind(5)), 5);
  assert.equal(await display(page), frames[24], 'at tick 25');
  assert.equal(await canvasLevels(page), frames[24], 'and shown');
  assert.equal(await page.evaluate(() => window.morvathelquint.rewind(22)), 22);
  assert.equal(await display(page), frames[2], 'at tick 3');
  assert.equal(await page.evaluate(() => window.morvathelquint.rewind(100)), 3, 'back to the boot, no further');
}));

test('the filters and the palette change with F8 and F9 and are remembered', () => onFirstStart(async ({ page }) => {
  await tickFrames(page, 10);
  await page.keyboard.press('F8');
  const ghosted = await tickFrames(page, 10);
  assert.ok(ghosted.some((f) => f.includes('9')), 'the ghost filter blends frames');
  await page.keyboard.press('F8');
  const plain = await tickFrames(page, 3);
  assert.ok(plain.every((f) => !f.includes('9')), 'the grid leaves the pixels exact');
  assert.ok(await page.locator('#grid').isVisible(), 'the grid is shown');
  const before = await page.locator('#palette').inputValue();
  await page.keyboard.press('F9');
  const after = await page.locator('#palette').inputValue();
  assert.notEqual(after, before);
  await reload(page);
  await waitReady(page);
  assert.ok(await page.locator('#grid').isVisible(), 'the grid is remembered');
  assert.equal(await page.locator('#palette').inputValue(), after, 'the palette is remembered');
}));
