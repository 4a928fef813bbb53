// The page around the display: scaling, palettes, focus and the clock.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { Grey, Height, Press, Release, Width, assertSameFrames, canvasLevels, headless, keyEvents, lacks, onFirstStart, playKeys, reload, tickFrames, waitReady } from './harness.mjs';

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

test('the canvas is scaled by the largest whole number that fits, crisp, in the chosen palette', (t) => onFirstStart(async ({ page }) => {
  await page.keyboard.press('Enter');
  await tickFrames(page, 2);                     // the title
  const levels = await canvasLevels(page);
  const at = async (viewport) => {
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
  };
  await at({ width: 800, height: 600 });
  await t.test('at other window sizes', { skip: lacks('refocus') }, async () => {
    await at({ width: 500, height: 420 });
    await at({ width: 1280, height: 1000 });
    await at({ width: 800, height: 600 });
  });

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
  await reload(page);
  await waitReady(page);
  assert.equal(await page.locator('#palette').inputValue(), 'lcd');
}));

test('held keys are released when the page loses focus; arrows and Space do not scroll', { skip: lacks('cdp', 'tabs') }, () => onFirstStart(async ({ page, context }) => {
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
  // Released together, in the order of the keyboard's sources (arrows, then Space).
  const events = [...keyEvents(actions), [20, Release, 50], [20, Release, 52], [20, Release, 53], [30, Press, 52], [35, Release, 52]];
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), events);
  const runner = headless(events, 35);
  assertSameFrames([...before, ...during, ...back], runner.frames, 'focus');
  assert.deepEqual(await page.evaluate(() => window.unhandled), []);
  assert.equal(await page.evaluate(() => window.scrollY), 0);
}));

test('the clock runs on its own, and stops while the page is hidden', () => onFirstStart(async ({ page }) => {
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
}, { testMode: false }));

test('with ?latency the page logs each game key, each changed picture and the frame after it', () => onFirstStart(async ({ page }) => {
  assert.equal(await page.evaluate(() => window.morvathelquint.latencyLog), null, 'no log without ?latency');
  await page.evaluate(() => { location.search = '?test&latency'; });
  await page.waitForFunction(() => window.morvathelquint && window.morvathelquint.latencyLog && document.body.classList.contains('ready'));
  const log = () => page.evaluate(() => window.morvathelquint.latencyLog.map(([what]) => what).join(' '));
  await page.evaluate(() => window.morvathelquint.tick(2));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await log(), 'draw shown', 'the first picture, then nothing while it stands');
  await page.evaluate(() => window.morvathelquint.tick(3));
  await page.keyboard.press('Enter');  // past the intro: the title
  await page.evaluate(() => window.morvathelquint.tick(2));
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.match(await log(), /^draw shown( draw shown)* key draw shown$/);
}));
