// End-to-end tests of the web page in Debian's headless Chromium: what the
// canvas shows, tick for tick, against the headless runner for the same keys.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { Grey, Height, Width, canvasLevels, firstDifference, headless, launch, open, serve, tickFrames, waitReady } from './harness.mjs';

// The keyboard as the desktop program maps it (KeyboardEvent.code to key code).
const KeyCodes = {
  Digit1: 49, Digit2: 50, Digit3: 51, Digit4: 52, Digit5: 53, Digit6: 54, Digit7: 55, Digit8: 56, Digit9: 57,
  Numpad7: 49, Numpad8: 50, Numpad9: 51, Numpad4: 52, Numpad5: 53, Numpad6: 54, Numpad1: 55, Numpad2: 56, Numpad3: 57,
  ArrowUp: 50, ArrowDown: 56, ArrowLeft: 52, ArrowRight: 54, Space: 53,
  Enter: 86, NumpadEnter: 86, Escape: 11, Backspace: 11, PageUp: 3, PageDown: 5,
};
const Press = 257, Repeat = 262, Release = 263;
const IntroTicks = 119;

let server;
before(async () => { server = await serve(); });
after(async () => { await server.close(); });

// The key events the runner gets for physical key actions [tick, 'down'|'up', code]:
// a held key pressed again is a repeat; a code goes up when its last key does.
function keyEvents(actions) {
  const held = new Set();
  const holders = new Map();
  const events = [];
  for (const [tick, action, key] of actions) {
    const code = KeyCodes[key];
    if (action === 'down') {
      if (held.has(key)) {
        events.push([tick, Repeat, code]);
        continue;
      }
      held.add(key);
      holders.set(code, (holders.get(code) || 0) + 1);
      events.push([tick, Press, code]);
    } else if (held.delete(key)) {
      holders.set(code, holders.get(code) - 1);
      if (holders.get(code) === 0) events.push([tick, Release, code]);
    }
  }
  return events;
}

// Plays the actions into the page with real key events, a tick at a time, and
// returns the canvas after every tick.
async function playKeys(page, actions, ticks) {
  const frames = [];
  let next = 0;
  for (let t = 0; t < ticks;) {
    while (next < actions.length && actions[next][0] === t) {
      const [, action, key] = actions[next++];
      if (action === 'down') await page.keyboard.down(key); else await page.keyboard.up(key);
    }
    // Ticks with no key between them go in one batch.
    const until = next < actions.length ? actions[next][0] : ticks;
    frames.push(...await tickFrames(page, until - t));
    t = until;
  }
  return frames;
}

function assertSameFrames(page, runner, what) {
  assert.equal(page.length, runner.length);
  for (let t = 0; t < runner.length; ++t) {
    assert.ok(!page[t].includes('9'), `${what}: tick ${t + 1} shows a colour outside the palette`);
    if (page[t] !== runner[t]) assert.fail(`${what}: tick ${t + 1} differs, first at ${firstDifference(page[t], runner[t])}`);
  }
}

const frameStats = (frames) => new Set(frames).size;

test('first start shows the intro and reaches the title', async () => {
  const browser = await launch();
  try {
    const { page } = browser;
    await page.goto(`${server.url}clear-storage`);
    await open(page, server.url);
    const ticks = IntroTicks + 20;
    const shown = await tickFrames(page, ticks);
    const runner = headless([], ticks);
    assertSameFrames(shown, runner.frames, 'intro');
    // The intro scrolls: its frames differ from each other; the title then stays.
    assert.ok(frameStats(shown.slice(0, IntroTicks - 1)) > 100, 'the intro scrolls');
    const title = shown.slice(IntroTicks + 1);
    assert.equal(frameStats(title), 1, 'the title stays put');
    assert.notEqual(title[0], shown[0]);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});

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
  [150, 'up', 'Space'],
  [190, 'down', 'Backspace'], [191, 'up', 'Backspace'],  // game -> title
  [193, 'down', 'Enter'], [194, 'up', 'Enter'],          // title -> menu
];

test('keys played into the page give the runner\'s display tick for tick', async () => {
  const browser = await launch();
  try {
    const { page } = browser;
    await page.goto(`${server.url}clear-storage`);
    await open(page, server.url);
    const ticks = 200;
    const shown = await playKeys(page, GameActions, ticks);
    const runner = headless(keyEvents(GameActions), ticks);
    assertSameFrames(shown, runner.frames, 'game');
    assert.ok(frameStats(shown.slice(20, 190)) > 150, 'the game moves');
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});

const decode = (text) => Uint8Array.from(Buffer.from(text, 'base64'));

test('options changed and the page reloaded show the title first with the options kept', async () => {
  const browser = await launch();
  try {
    const { page } = browser;
    await page.goto(`${server.url}clear-storage`);
    await open(page, server.url);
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
    assert.equal(await page.evaluate(() => localStorage.getItem('morvathelquint:settings')), null,
      'the settings are stored at teardown, not before');

    // The reload hides the page for good: the view is torn down and the
    // settings file goes to local storage, byte for byte the runner's.
    await page.reload();
    await waitReady(page);
    const stored = await page.evaluate(() => localStorage.getItem('morvathelquint:settings'));
    assert.ok(stored, 'settings stored on pagehide');
    assert.deepEqual(decode(stored), new Uint8Array(firstRun.settings));

    const again = [[3, 'down', 'Escape'], [4, 'up', 'Escape'], [6, 'down', 'PageDown'], [7, 'up', 'PageDown'],
      [8, 'down', 'Enter'], [9, 'up', 'Enter']];
    const second = await playKeys(page, again, 12);
    const secondRun = headless(keyEvents(again), 12, firstRun.settings);
    assertSameFrames(second, secondRun.frames, 'after the reload');
    assert.ok(second[0] === first[3], 'the first frame after the reload is the title');
    const defaults = headless(keyEvents(again), 12);
    assert.ok(second[11] !== defaults.frames[11], 'the options show the values chosen before the reload');
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});

test('touch events on the keypad steer and fire, several fingers at once', async () => {
  const browser = await launch({ hasTouch: true, viewport: { width: 400, height: 720 } });
  try {
    const { page, context } = browser;
    await page.goto(`${server.url}clear-storage`);
    await open(page, server.url, '&keypad');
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
    assert.ok(frameStats(frames.slice(10, 35)) > 20, 'the ship moves and fires');
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});

// Counts the pixels of the element's screenshot, decoded by the browser, that
// are not the grey of their display pixel at the given scale.
async function wrongScreenPixels(page, locator, levels, scale) {
  const png = await locator.screenshot();
  return page.evaluate(async ({ base64, levels, scale, grey, width }) => {
    const blob = await (await fetch(`data:image/png;base64,${base64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let wrong = 0;
    for (let y = 0; y < bitmap.height; ++y) {
      for (let x = 0; x < bitmap.width; ++x) {
        const c = grey[Number(levels[Math.floor(y / scale) * width + Math.floor(x / scale)])];
        const i = 4 * (y * bitmap.width + x);
        if (data[i] !== c[0] || data[i + 1] !== c[1] || data[i + 2] !== c[2]) ++wrong;
      }
    }
    return { width: bitmap.width, height: bitmap.height, wrong };
  }, { base64: png.toString('base64'), levels, scale, grey: Grey, width: Width });
}

test('the canvas is scaled by the largest whole number that fits, crisp, in the chosen palette', async () => {
  const browser = await launch();
  try {
    const { page } = browser;
    await page.goto(`${server.url}clear-storage`);
    await open(page, server.url);
    await page.keyboard.press('Enter');
    await tickFrames(page, 2);                     // the title
    const levels = await canvasLevels(page);
    for (const viewport of [{ width: 800, height: 600 }, { width: 500, height: 420 }, { width: 1280, height: 1000 }]) {
      await page.setViewportSize(viewport);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
      const { scale, room } = await page.evaluate(() => {
        const view = document.getElementById('view');
        return { scale: Number(document.getElementById('screen').dataset.scale), room: [view.clientWidth, view.clientHeight] };
      });
      assert.equal(scale, Math.floor(Math.min(room[0] / Width, room[1] / Height)), `scale at ${viewport.width} x ${viewport.height}`);
      assert.ok(scale >= 4);
      const shot = await wrongScreenPixels(page, page.locator('#screen'), levels, scale);
      assert.equal(shot.width, Width * scale);
      assert.equal(shot.height, Height * scale);
      assert.equal(shot.wrong, 0, `every screen pixel is its display pixel's grey at ${viewport.width} x ${viewport.height}`);
    }

    // Another palette shows the same picture in four other colours, and is
    // remembered across a reload.
    await page.selectOption('#palette', 'lcd');
    const colours = await page.evaluate(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 96, 92).data;
      const out = [];
      for (let i = 0; i < data.length; i += 4) out.push(`${data[i]},${data[i + 1]},${data[i + 2]}`);
      return out;
    });
    const byLevel = [new Set(), new Set(), new Set(), new Set()];
    colours.forEach((colour, i) => byLevel[Number(levels[i])].add(colour));
    const used = byLevel.filter((set) => set.size > 0);
    assert.ok(used.length >= 2);
    assert.ok(used.every((set) => set.size === 1), 'one colour per grey level');
    assert.equal(new Set(used.map((set) => [...set][0])).size, used.length, 'a different colour for each level');
    assert.ok(!Grey.some((c) => byLevel.some((set) => set.has(c.join(',')))), 'none of them grey');
    await page.reload();
    await waitReady(page);
    assert.equal(await page.locator('#palette').inputValue(), 'lcd');
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});

test('held keys are released when the page loses focus; arrows and Space do not scroll', async () => {
  const browser = await launch();
  try {
    const { page, context } = browser;
    await page.goto(`${server.url}clear-storage`);
    await open(page, server.url);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
    const other = await context.newPage();
    await page.bringToFront();
    await page.evaluate(() => {
      window.unhandled = [];
      window.addEventListener('keydown', (event) => { if (!event.defaultPrevented) window.unhandled.push(event.code); });
    });
    const actions = [[2, 'down', 'Enter'], [3, 'up', 'Enter'], [4, 'down', 'Enter'], [5, 'up', 'Enter'],
      [6, 'down', 'Enter'], [7, 'up', 'Enter'], [8, 'down', 'ArrowLeft'], [9, 'down', 'Space'], [10, 'down', 'ArrowUp']];
    const before = await playKeys(page, actions, 20);
    // Focus goes to another tab while the three keys are held: each is released.
    await other.bringToFront();
    await page.waitForFunction(() => !document.hasFocus());
    const during = await tickFrames(page, 10);
    await page.bringToFront();
    await page.waitForFunction(() => document.hasFocus());
    // The key still down when focus comes back repeats: that is a new press.
    await page.keyboard.down('ArrowLeft');
    const back = await tickFrames(page, 5);
    await page.keyboard.up('ArrowLeft');
    const events = [...keyEvents(actions), [20, Release, 52], [20, Release, 53], [20, Release, 50], [30, Press, 52], [35, Release, 52]];
    assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), events);
    const runner = headless(events, 35);
    assertSameFrames([...before, ...during, ...back], runner.frames, 'focus');
    assert.deepEqual(await page.evaluate(() => window.unhandled), []);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});

test('the clock runs on its own, and stops while the page is hidden', async () => {
  const browser = await launch();
  try {
    const { page } = browser;
    await page.goto(`${server.url}clear-storage`);
    await page.goto(server.url);
    await page.waitForFunction(() => window.morvathelquint && window.morvathelquint.paints >= 5);
    const firstFrame = await page.evaluate(() => window.morvathelquint.firstFrame);
    assert.ok(firstFrame > 0);
    console.log(`first frame ${firstFrame.toFixed(1)} ms after navigation start`);
    // Headless Chromium keeps every page visible: the page is told it is hidden.
    const hide = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await hide(true);
    const stopped = await page.evaluate(() => window.morvathelquint.paints);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.morvathelquint.paints), stopped, 'no tick while hidden');
    await hide(false);
    await page.waitForFunction((stopped) => window.morvathelquint.paints >= stopped + 3, stopped);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});
