// The settings file kept in the browser's storage across a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSameFrames, headless, keyEvents, onFirstStart, playKeys, reload, storedSettings, waitReady } from './harness.mjs';

test('options changed and the page reloaded show the title first with the options kept', () => onFirstStart(async ({ page }) => {
  const actions = [
    [2, 'down', 'Enter'], [3, 'up', 'Enter'],        // intro -> title
    [4, 'down', 'Enter'], [5, 'up', 'Enter'],        // title -> menu
    [6, 'down', 'ArrowDown'], [7, 'up', 'ArrowDown'], // "options"
    [8, 'down', 'Enter'], [9, 'up', 'Enter'],
    [10, 'down', 'Enter'], [11, 'up', 'Enter'],      // ship speed: high
    [12, 'down', 'PageDown'], [13, 'up', 'PageDown'],
    [14, 'down', 'Enter'], [15, 'up', 'Enter'],      // UFO count: high
    [16, 'down', 'Enter'], [17, 'up', 'Enter'],      // UFO count: low
  ];
  const ticks = 20;
  const first = await playKeys(page, actions, ticks);
  const firstRun = headless(keyEvents(actions), ticks);
  assertSameFrames(first, firstRun.frames, 'first run');
  assert.equal(await storedSettings(page), null, 'the settings are stored at teardown, not before');

  // The reload hides the page for good: the view is torn down and the
  // settings file goes to storage, byte for byte the runner's.
  await reload(page);
  await waitReady(page);
  assert.deepEqual(await storedSettings(page), new Uint8Array(firstRun.settings), 'settings stored on pagehide');

  const again = [[3, 'down', 'Escape'], [4, 'up', 'Escape'], [6, 'down', 'PageDown'], [7, 'up', 'PageDown'],
    [8, 'down', 'Enter'], [9, 'up', 'Enter']];
  const second = await playKeys(page, again, 12);
  const secondRun = headless(keyEvents(again), 12, firstRun.settings);
  assertSameFrames(second, secondRun.frames, 'after the reload');
  assert.ok(second[0] === first[3], 'the first frame after the reload is the title');
  const defaults = headless(keyEvents(again), 12);
  assert.ok(second[11] !== defaults.frames[11], 'the options show the values chosen before the reload');
}));
