// Keys played into the page give the headless runner's display, tick for tick.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSameFrames, distinctFrames, headless, keyEvents, lacks, onFirstStart, playKeys } from './harness.mjs';

// Through the intro and the title to a game, steering with every kind of key
// the page maps, holding diagonals and fire, with repeats and overlapping keys.
const GameActions = [
  [3, 'down', 'Enter'], [4, 'up', 'Enter'],            // intro -> title
  [6, 'down', 'Escape'], [7, 'up', 'Escape'],          // title -> menu
  [9, 'down', 'PageDown'], [10, 'up', 'PageDown'],     // highlight moves
  [11, 'down', 'PageUp'], [12, 'up', 'PageUp'],
  [13, 'down', 'ArrowDown'], [14, 'up', 'ArrowDown'],
  [15, 'down', 'Digit2'], [16, 'up', 'Digit2'],
  [18, 'down', 'NumpadEnter'], [19, 'up', 'NumpadEnter'], // new game
  [20, 'down', 'ArrowRight'], [24, 'down', 'ArrowRight'], [25, 'down', 'ArrowRight'], [30, 'up', 'ArrowRight'],
  [31, 'down', 'Space'], [32, 'down', 'Numpad7'], [40, 'up', 'Numpad7'], [41, 'down', 'Numpad3'],
  [48, 'down', 'Digit9'], [52, 'up', 'Numpad3'], [56, 'up', 'Digit9'],    // one code held by two keys
  [57, 'down', 'ArrowLeft'], [60, 'down', 'ArrowUp'], [66, 'up', 'ArrowLeft'], [70, 'up', 'ArrowUp'],
  [71, 'down', 'Numpad8'], [75, 'up', 'Numpad8'], [76, 'down', 'Numpad2'], [80, 'up', 'Numpad2'],
  [81, 'down', 'Numpad4'], [84, 'up', 'Numpad4'], [85, 'down', 'Numpad6'], [88, 'up', 'Numpad6'],
  [89, 'down', 'Numpad9'], [92, 'up', 'Numpad9'], [93, 'down', 'Numpad1'], [96, 'up', 'Numpad1'],
  [97, 'down', 'Digit1'], [99, 'up', 'Digit1'], [100, 'down', 'Digit3'], [102, 'up', 'Digit3'],
  [103, 'down', 'Digit4'], [105, 'up', 'Digit4'], [106, 'down', 'Digit6'], [108, 'up', 'Digit6'],
  [109, 'down', 'Digit7'], [111, 'up', 'Digit7'], [112, 'down', 'Digit8'], [114, 'up', 'Digit8'],
  [115, 'down', 'Numpad5'], [118, 'up', 'Numpad5'], [119, 'down', 'Digit5'], [121, 'up', 'Digit5'],
  [122, 'down', 'KeyW'], [125, 'up', 'KeyW'], [126, 'down', 'KeyA'], [129, 'up', 'KeyA'],
  [130, 'down', 'KeyS'], [133, 'up', 'KeyS'], [134, 'down', 'KeyD'], [137, 'up', 'KeyD'],
  [138, 'down', 'KeyZ'], [142, 'up', 'KeyZ'],
  [150, 'up', 'Space'],
  [190, 'down', 'Backspace'], [191, 'up', 'Backspace'],  // game -> title
  [193, 'down', 'Enter'], [194, 'up', 'Enter'],          // title -> menu
];

// Where the engine's driver cannot press a key so, the run does without
// (the keypad's Enter becomes Enter, a key held is not pressed again), and
// the step is reported skipped below.
const held = new Set();
const actions = GameActions.flatMap(([tick, action, key]) => {
  if (key === 'NumpadEnter' && lacks('NumpadEnter')) key = 'Enter';
  const again = action === 'down' && held.has(key);
  if (action === 'down') held.add(key); else held.delete(key);
  return again && lacks('repeat') ? [] : [[tick, action, key]];
});

test('keys played into the page give the runner\'s display tick for tick', () => onFirstStart(async ({ page }) => {
  const ticks = 200;
  const shown = await playKeys(page, actions, ticks);
  const runner = headless(keyEvents(actions), ticks);
  assertSameFrames(shown, runner.frames, 'game');
  assert.ok(distinctFrames(shown.slice(20, 190)) > 150, 'the game moves');
}));

test('the keypad\'s Enter key', { skip: lacks('NumpadEnter') }, () => {
  assert.ok(actions.some(([, , key]) => key === 'NumpadEnter'), 'played above');
});
test('a key held and pressed again repeats', { skip: lacks('repeat') }, () => {
  assert.ok(keyEvents(actions).some(([, kind]) => kind === 262), 'played above');
});
