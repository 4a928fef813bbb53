// The on-screen keypad, driven by real touch input.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { assertSameFrames, distinctFrames, headless, onFirstStart, tickFrames } from './harness.mjs';

test('touch events on the keypad steer and fire, several fingers at once', () => onFirstStart(async ({ page, context }) => {
  const centre = async (code) => {
    const box = await page.locator(`#keypad button[data-code="${code}"]`).boundingBox();
    assert.ok(box, `keypad key ${code} is shown`);
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const at = {};
  for (const code of [11, 86, 50, 51, 53, 54]) at[code] = await centre(code);
  const cdp = await context.newCDPSession(page);
  // Each step lists the fingers down after it: [tick, [[finger, key code], ...]].
  const steps = [
    [2, [[1, 86]]], [3, []],                 // intro -> title
    [5, [[1, 86]]], [6, []],                 // title -> menu
    [8, [[1, 86]]], [9, []],                 // new game
    [10, [[1, 54]]],                         // steer right
    [14, [[1, 54], [2, 53]]],                // and fire with a second finger
    [20, [[1, 51], [2, 53]]],                // slide from "6" onto "3"
    [26, [[1, 50], [2, 53]]],                // and on to "2"
    [30, [[2, 53]]],                         // lift the steering finger
    [35, []],
    [40, [[3, 11]]], [41, []],               // back to the title
  ];
  const ticks = 44;
  const frames = [];
  const events = [];
  let fingers = new Map();
  let t = 0;
  for (const [tick, down] of steps) {
    frames.push(...await tickFrames(page, tick - t));
    t = tick;
    const next = new Map(down);
    for (const [finger, code] of fingers) {
      if (next.get(finger) !== code) events.push([tick, 263, code]);
    }
    for (const [finger, code] of next) {
      if (fingers.get(finger) !== code) events.push([tick, 257, code]);
    }
    const lifted = [...fingers.keys()].some((f) => !next.has(f));
    const type = lifted ? 'touchEnd' : [...next.keys()].some((f) => !fingers.has(f)) ? 'touchStart' : 'touchMove';
    // A touchEnd lists the fingers that leave; the others list the fingers down.
    const points = lifted ? [...fingers].filter(([f]) => !next.has(f)) : [...next];
    await cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([finger, code]) => ({ id: finger, ...at[code] })),
    });
    // Moves reach the page with its next animation frame.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    fingers = next;
  }
  frames.push(...await tickFrames(page, ticks - t));
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), events);
  const runner = headless(events, ticks);
  assertSameFrames(frames, runner.frames, 'touch');
  assert.ok(distinctFrames(frames.slice(10, 35)) > 20, 'the ship moves and fires');
}, { hasTouch: true, viewport: { width: 400, height: 720 }, query: '&keypad' }));

// Counts the pixels of the element's screenshot, decoded by the browser, that
