// The on-screen keypad, driven by real touch input.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Press, Release, assertSameFrames, distinctFrames, headless, lacks, onFirstStart, tickFrames } from './harness.mjs';

test('touch events on the keypad steer and fire, several fingers at once', { skip: lacks('cdp') }, () => onFirstStart(async ({ page, context }) => {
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
    [40, [[3, 11]], 'pauses'], [41, []],     // back in a game pauses first,
    [42, [[3, 11]]], [43, []],               // a second back leaves it
  ];
  const ticks = 44;
  const frames = [];
  const events = [];
  let fingers = new Map();
  let taken = new Set();
  let t = 0;
  for (const [tick, down, pauses] of steps) {
    frames.push(...await tickFrames(page, tick - t));
    t = tick;
    const next = new Map(down);
    for (const [finger, code] of fingers) {
      if (next.get(finger) !== code && !taken.has(finger)) events.push([tick, Release, code]);
    }
    for (const [finger, code] of next) {
      if (fingers.get(finger) !== code && !pauses) events.push([tick, Press, code]);
    }
    taken = new Set(pauses ? next.keys() : []);
    const lifted = [...fingers.keys()].some((f) => !next.has(f));
    const type = lifted ? 'touchEnd' : [...next.keys()].some((f) => !fingers.has(f)) ? 'touchStart' : 'touchMove';
    // A touchEnd lists the fingers that leave; the others list the fingers down.
    const points = lifted ? [...fingers].filter(([f]) => !next.has(f)) : [...next];
    await cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([finger, code]) => ({ id: finger, ...at[code] })),
    });
    // Moves reach the page with its next animation frame.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    if (pauses) assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key', `the tap at ${tick} pauses`);
    fingers = next;
  }
  frames.push(...await tickFrames(page, ticks - t));
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), events);
  const runner = headless(events, ticks);
  assertSameFrames(frames, runner.frames, 'touch');
  assert.ok(distinctFrames(frames.slice(10, 35)) > 20, 'the ship moves and fires');
}, { hasTouch: true, viewport: { width: 400, height: 720 }, query: '&keypad' }));

// Counts the pixels of the element's screenshot, decoded by the browser, that

// The centres and boxes of the keypad's keys, by key code.
async function keyBoxes(page) {
  return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#keypad button')].map((b) => {
    const r = b.getBoundingClientRect();
    return [b.dataset.code, { left: r.left, right: r.right, top: r.top, bottom: r.bottom, x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, text: b.innerText }];
  })));
}
const nextFrames = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

test('a finger sliding slowly across the keypad keeps a key held all the way', { skip: lacks('cdp') }, () => onFirstStart(async ({ page, context }) => {
  const keys = await keyBoxes(page);
  const cdp = await context.newCDPSession(page);
  // Through the menus to a game with taps on select.
  for (let i = 0; i < 3; ++i) {
    await tickFrames(page, 2);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ id: 1, x: keys[86].x, y: keys[86].y }] });
    await nextFrames(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await nextFrames(page);
  }
  const frames = await tickFrames(page, 2);
  // From "4" across "5" to "6", up across the gap to "3", over to "1": 4 px a step.
  const path = [keys[52], keys[54], keys[51], keys[49]];
  let at = { x: path[0].x, y: path[0].y };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ id: 2, ...at }] });
  await nextFrames(page);
  let steps = 0;
  for (const target of path.slice(1)) {
    for (;;) {
      const dx = target.x - at.x, dy = target.y - at.y, d = Math.hypot(dx, dy);
      if (d < 0.5) break;
      const step = Math.min(4, d);
      at = { x: at.x + dx / d * step, y: at.y + dy / d * step };
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ id: 2, ...at }] });
      await nextFrames(page);
      const held = await page.evaluate(() => document.querySelectorAll('#keypad button.held').length);
      assert.equal(held, 1, `one key held at (${at.x.toFixed(0)}, ${at.y.toFixed(0)})`);
      if (++steps % 8 === 0) frames.push(...await tickFrames(page, 1));
    }
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await nextFrames(page);
  frames.push(...await tickFrames(page, 3));
  const events = await page.evaluate(() => window.morvathelquint.keyLog);
  const steering = events.slice(6);
  assert.deepEqual(steering[0].slice(1), [Press, 52]);
  assert.deepEqual(steering.at(-1).slice(1), [Release, 49], 'released when the finger lifts');
  // Every other release hands over to the next key at once.
  for (let i = 1; i < steering.length - 1; i += 2) {
    assert.equal(steering[i][1], Release);
    assert.deepEqual([steering[i + 1][0], steering[i + 1][1]], [steering[i][0], Press], `key ${steering[i][2]} hands over`);
  }
  assert.deepEqual(steering.filter((e) => e[1] === Press).map((e) => e[2]), [52, 53, 54, 51, 50, 49]);
  const ticks = frames.length + 6;
  assertSameFrames(frames, headless(events, ticks).frames.slice(6), 'slide');
}, { hasTouch: true, viewport: { width: 400, height: 720 }, query: '&keypad' }));

test('a thumb drifting up from "3" keeps "3", never back; the pause key pauses and resumes', { skip: lacks('cdp') }, () => onFirstStart(async ({ page, context }) => {
  const keys = await keyBoxes(page);
  const cdp = await context.newCDPSession(page);
  const touch = async (type, points) => {
    await cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    await nextFrames(page);
  };
  for (let i = 0; i < 3; ++i) {
    await tickFrames(page, 2);
    await touch('touchStart', [{ id: 1, x: keys[86].x, y: keys[86].y }]);
    await touch('touchEnd', []);
  }
  await tickFrames(page, 2);
  // Up from the middle of "3" to the middle of back, 4 px a step.
  await touch('touchStart', [{ id: 2, x: keys[51].x, y: keys[51].y }]);
  for (let y = keys[51].y; y >= keys[11].y; y -= 4) await touch('touchMove', [{ id: 2, x: keys[51].x, y }]);
  await touch('touchEnd', []);
  await tickFrames(page, 2);
  const steering = (await page.evaluate(() => window.morvathelquint.keyLog)).slice(6).map((e) => e.slice(1));
  assert.deepEqual(steering, [[Press, 51], [Release, 51]], 'only "3", pressed and released');
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), null);
  const pause = await page.locator('#keypad button.pause').boundingBox();
  assert.ok(pause, 'a pause key is shown');
  for (const expected of ['key', null]) {
    await touch('touchStart', [{ id: 3, x: pause.x + pause.width / 2, y: pause.y + pause.height / 2 }]);
    await touch('touchEnd', []);
    assert.equal(await page.evaluate(() => window.morvathelquint.paused), expected);
  }
  assert.equal((await page.evaluate(() => window.morvathelquint.keyLog)).length, 8, 'the pause key sends the game nothing');
}, { hasTouch: true, viewport: { width: 400, height: 720 }, query: '&keypad' }));

test('portrait: the hint is whole, the keypad stays put when the title comes, and the keys\' help is a tap away', () => onFirstStart(async ({ page }) => {
  const keypadTop = () => page.evaluate(() => document.getElementById('keypad').getBoundingClientRect().top);
  await tickFrames(page, 5);
  const before = await keypadTop();
  await tickFrames(page, 125);
  assert.ok(await page.locator('.touch-hint').isVisible(), 'hint on the title');
  assert.equal(await keypadTop(), before, 'the keypad does not move');
  const hint = await page.evaluate(() => {
    const line = document.querySelector('#bar .touch-hint');
    return { scroll: line.scrollWidth, client: line.clientWidth };
  });
  assert.ok(hint.scroll <= hint.client + 1, `the hint is cut: ${hint.scroll} > ${hint.client}`);
  // The help for the keys a touch screen has, not the keyboard's.
  await page.click('#more summary');
  await page.click('#show-keys');
  const help = await page.locator('#notice').innerText();
  assert.match(help, /^slide a thumb over the keys to steer; 5 fires, select starts; back goes back .*pause .*\.$/);
  assert.doesNotMatch(help, /F2|Tab|Esc/);
}, { hasTouch: true, viewport: { width: 360, height: 720 }, query: '&keypad' }));

test('keys carry their roles; back is away from "1"; landscape puts the keys either side of the display', () => onFirstStart(async ({ page }) => {
  let keys = await keyBoxes(page);
  const Roles = { 49: '↖', 50: '↑', 51: '↗', 52: '←', 53: 'fire', 54: '→', 55: '↙', 56: '↓', 57: '↘' };
  for (const [code, role] of Object.entries(Roles)) {
    assert.ok(keys[code].text.includes(String.fromCharCode(code)) && keys[code].text.includes(role), `key ${code}: ${keys[code].text}`);
  }
  const keyWidth = keys[49].right - keys[49].left;
  assert.ok(Math.hypot(keys[11].x - keys[49].x, keys[11].y - keys[49].y) > 1.5 * keyWidth, 'back is not next to 1');

  await page.setViewportSize({ width: 800, height: 400 });
  await nextFrames(page);
  keys = await keyBoxes(page);
  const screen = await page.locator('#screen').boundingBox();
  for (const code of [49, 50, 51, 52, 54, 55, 56, 57]) assert.ok(keys[code].right <= screen.x, `direction ${code} left of the display`);
  for (const code of [53, 86]) assert.ok(keys[code].left >= screen.x + screen.width, `key ${code} right of the display`);
  assert.ok(Math.abs(keys[53].y - keys[52].y) < keyWidth, 'fire level with the directions');
  assert.ok(Number(await page.locator('#screen').getAttribute('data-scale')) >= 3, 'the display keeps a good size');
  // A notice keeps off the display and off the bar, a long one too.
  const bar = await page.locator('#bar').boundingBox();
  await page.keyboard.press('F7');
  // The slot's notice comes once the page has looked in its store for what the slot holds.
  await page.waitForFunction(() => /^Save state slot \d+\.$/.test(document.getElementById('notice').textContent));
  const notice = await page.locator('#notice').boundingBox();
  assert.ok(notice && notice.y >= screen.y + screen.height, `the notice covers the display: ${JSON.stringify([notice, screen])}`);
  await page.click('#more summary');
  await page.click('#show-keys');
  const long = await page.locator('#notice').boundingBox();
  assert.ok(long.height > notice.height, 'the keys\' help takes more lines');
  for (const box of [notice, long]) assert.ok(box.y + box.height <= bar.y, `the notice covers the bar: ${JSON.stringify([box, bar])}`);
  // The touch hint shows on the title.
  await tickFrames(page, 125);
  assert.ok(await page.locator('.touch-hint').isVisible(), 'hint on the title');
}, { hasTouch: true, viewport: { width: 400, height: 720 }, query: '&keypad' }));
