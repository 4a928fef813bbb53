// Gamepads with the standard mapping, injected through a stub of
// navigator.getGamepads: read once a tick, the desktop's buttons.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Press, Release, assertSameFrames, distinctFrames, headless, lacks, onFirstStart, tickFrames } from './harness.mjs';

// The page reads the stub's pads; a test sets their buttons and axes.
const Stub = () => {
  window.testPads = [];
  navigator.getGamepads = () => window.testPads;
};
// Standard mapping: 0 south, 1 east, 8 back, 9 start, 12-15 up, down, left, right.
const setPad = (page, index, { buttons = [], axes = [0, 0], connected = true, mapping = 'standard' }) => page.evaluate(
  ({ index, buttons, axes, connected, mapping }) => {
    window.testPads[index] = connected ? {
      index, connected, mapping, axes: [...axes, 0, 0],
      buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: buttons.includes(i), value: buttons.includes(i) ? 1 : 0 })),
    } : null;
  }, { index, buttons, axes, connected, mapping });

test('a gamepad steers with its D-pad and stick, fires, selects and goes back', { skip: lacks('init') }, () => onFirstStart(async ({ page }) => {
  // [tick, pad, state]: the pad's state from that tick on; the events the runner gets.
  const steps = [
    [2, 0, { buttons: [9] }], [3, 0, {}],                      // Start: intro -> title
    [5, 0, { buttons: [9] }], [6, 0, {}],                      // title -> menu
    [8, 0, { buttons: [9] }], [9, 0, {}],                      // new game
    [10, 0, { buttons: [15] }],                                // D-pad right
    [14, 0, { buttons: [15, 0] }],                             // and fire
    [18, 0, { buttons: [15, 12, 0] }],                         // right and up: 3
    [22, 0, { buttons: [0], axes: [-0.9, 0.9] }],              // the stick down-left: 7
    [26, 0, { buttons: [0], axes: [0.1, -0.2] }],              // within the dead zone
    [28, 1, { buttons: [13] }],                                // a second pad: down
    [30, 1, { connected: false }],                             // unplugged while held
    [31, 0, { mapping: '', buttons: [15] }],                   // no standard mapping: ignored
    [32, 0, {}],                                               // fire let go
    [36, 0, { buttons: [1] }], [37, 0, {}],                    // east in a game: a pause first
    [40, 0, { buttons: [8] }], [41, 0, {}],                    // Back: resumes, and back to the title
  ];
  const events = [
    [2, Press, 86], [3, Release, 86], [5, Press, 86], [6, Release, 86], [8, Press, 86], [9, Release, 86],
    [10, Press, 54], [14, Press, 53], [18, Release, 54], [18, Press, 51],
    [22, Release, 51], [22, Press, 55], [26, Release, 55], [28, Press, 56], [30, Release, 56],
    [31, Release, 53], [40, Press, 11], [41, Release, 11],
  ];
  const ticks = 44;
  const frames = [];
  let t = 0;
  for (const [tick, pad, state] of steps) {
    frames.push(...await tickFrames(page, tick - t));
    t = tick;
    await setPad(page, pad, state);
    if (tick === 37) assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key', 'east paused the game');
  }
  frames.push(...await tickFrames(page, ticks - t));
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), null, 'Back resumed it');
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), events);
  assertSameFrames(frames, headless(events, ticks).frames, 'gamepad');
  assert.ok(distinctFrames(frames.slice(10, 32)) > 15, 'the ship moves and fires');
}, { init: Stub }));

test('the shoulders hold rewind and fast-forward, north slow motion, and send the game nothing', { skip: lacks('init') }, () => onFirstStart(async ({ page }) => {
  await tickFrames(page, 3);
  const travel = () => page.evaluate(() => window.morvathelquint.travel);
  for (const [button, expected] of [[4, 'rewind'], [5, 'fast'], [3, 'slow']]) {
    await setPad(page, 0, { buttons: [button] });
    await tickFrames(page, 1);
    assert.equal(await travel(), expected, `button ${button}`);
    await setPad(page, 0, {});
    await tickFrames(page, 1);
    assert.equal(await travel(), null, `button ${button} let go`);
  }
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), []);
}, { init: Stub }));
