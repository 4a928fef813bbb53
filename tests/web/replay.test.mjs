// Replays in the page: a runner's replay opened and watched to the runner's
// frames, the page's own run downloaded and played by the runner, and a run
// shared as a link.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { IntroTicks, assertSameFrames, headlessReplay, keyEvents, lacks, onFirstStart, open, playKeys, storedSettings, suiteReplay, tickFrames } from './harness.mjs';

const ticksOf = (text) => Number(/^ticks (\d+)$/m.exec(text)[1]);
const watching = (page) => page.evaluate(() => document.body.classList.contains('watching'));

test('a replay recorded by the headless runner plays in the page to the runner\'s frames', { skip: lacks('filechooser') }, () => onFirstStart(async ({ page }) => {
  for (const [name, how] of [['menu-screens', 'picker'], ['options', 'drop']]) {
    const text = suiteReplay(name);
    if (how === 'picker') {
      const chooser = page.waitForEvent('filechooser');
      await page.click('#more summary');
      await page.click('#open-replay');
      await (await chooser).setFiles({ name: `${name}.replay`, mimeType: 'text/plain', buffer: Buffer.from(text) });
    } else {
      await page.evaluate(({ name, text }) => {
        const data = new DataTransfer();
        data.items.add(new File([text], `${name}.replay`));
        window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
      }, { name, text });
    }
    await page.waitForFunction(() => document.body.classList.contains('watching'));
    const runner = headlessReplay(text);
    assertSameFrames(await tickFrames(page, ticksOf(text)), runner.frames, `${name} (${how})`);
    // Watching never touches the player's own settings.
    assert.equal(await storedSettings(page), null, name);
  }
  // A file that is not a replay says what is wrong with it and the game goes on.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['not a replay\n'], 'notes.txt'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  });
  await page.waitForFunction(() => !document.getElementById('notice').hidden && /cannot be played/.test(document.getElementById('notice').textContent));
  assert.match(await page.locator('#notice').innerText(), /notes\.txt/);
}));

const Run = [[2, 'down', 'Enter'], [3, 'up', 'Enter'], [4, 'down', 'Enter'], [5, 'up', 'Enter'],
  [6, 'down', 'Enter'], [7, 'up', 'Enter'], [8, 'down', 'ArrowRight'], [9, 'down', 'Space'], [20, 'up', 'ArrowRight'],
  [22, 'down', 'Numpad7'], [30, 'up', 'Numpad7'], [40, 'up', 'Space']];

test('the page\'s run, downloaded as a .replay, plays in the runner to the page\'s frames', { skip: lacks('download') }, () => onFirstStart(async ({ page }) => {
  const frames = await playKeys(page, Run, 50);
  const download = page.waitForEvent('download');
  await page.click('#more summary');
  await page.click('#save-replay');
  const file = await (await download).path();
  const text = fs.readFileSync(file, 'utf8');
  assert.match((await download).suggestedFilename(), /^morvathelquint-\d{8}-\d{6}\.replay$/);
  assert.equal(ticksOf(text), 50);
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), keyEvents(Run));
  assertSameFrames(frames, headlessReplay(text).frames, 'downloaded run');
}));

test('a rewound run\'s replay is the timeline that survived: the rewound ticks are cut', () => onFirstStart(async ({ page }) => {
  const before = await playKeys(page, Run, 50);
  assert.equal(await page.evaluate(() => window.morvathelquint.rewind(15)), 15);
  // Fire held from before the rewind: the game is told it is held no more.
  const after = await playKeys(page, [[0, 'down', 'Numpad3'], [12, 'up', 'Numpad3']], 20);
  const text = await page.evaluate(() => window.morvathelquint.replay());
  assert.equal(ticksOf(text), 55);
  assertSameFrames([...before.slice(0, 35), ...after], headlessReplay(text).frames, 'rewound run');
}));

test('after a loaded state there is no replay to save or share, and the page says so', () => onFirstStart(async ({ page }) => {
  await playKeys(page, Run, 50);
  await page.keyboard.press('F2');
  await page.waitForFunction(() => /saved in slot 0/.test(document.getElementById('notice').textContent));
  await page.keyboard.press('F4');
  await page.waitForFunction(() => /loaded from slot 0/.test(document.getElementById('notice').textContent));
  let downloads = 0;
  // Where the driver hears of downloads: none may start (the notice is checked everywhere).
  if (!lacks('download')) page.on('download', () => ++downloads);
  for (const button of ['#save-replay', '#share-replay']) {
    await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
    await page.click('#more summary');
    await page.click(button);
    await page.waitForFunction(() => /no longer one replay/.test(document.getElementById('notice').textContent));
  }
  await page.waitForTimeout(300);
  assert.equal(downloads, 0, 'no empty file');
}));

test('a shared link carries the run and plays it', { skip: lacks('clipboard') }, () => onFirstStart(async ({ page, context, url }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const frames = await playKeys(page, Run, 50);
  await page.click('#more summary');
  await page.click('#share-replay');
  await page.waitForFunction(() => /clipboard/.test(document.getElementById('notice').textContent));
  const link = await page.evaluate(() => navigator.clipboard.readText());
  const fragment = new URL(link).hash;
  assert.match(fragment, /^#replay=[A-Za-z0-9_-]+$/);
  assert.ok(link.length < 400, `a short link: ${link.length} characters`);
  // A new page, as a player following the link would open it.
  await page.goto('about:blank');
  await open(page, url, fragment);
  assert.ok(await watching(page));
  assertSameFrames(await tickFrames(page, 50), frames, 'the shared run');
}));

// Links and files past the runner's limits are refused with the reason, and
// the player's game goes on: a link inflating past 16 MiB (inflating stops at
// the limit), a run of four billion ticks, a file over 16 MiB.
test('replays past the limits are refused with the reason', () => onFirstStart(async ({ page, url }) => {
  const link = (text) => `#replay=${zlib.deflateRawSync(Buffer.isBuffer(text) ? text : Buffer.from(text)).toString('base64url')}`;
  const head = 'morvathelquint-replay 1\nseed 1\nsettings none\n';
  const cases = [
    [link(Buffer.alloc(64 << 20, 0x23)), /link is refused: it holds more than 16777216 bytes/],
    [link(`${head}ticks 4000000000\n`), /cannot be played \(link\): replay:4: the run lasts 4000000000 ticks, more than the 20160000/],
    [link(`${head}ticks 20160001\n`), /more than the 20160000 \(a week\) a replay may hold/],
  ];
  for (const [fragment, reason] of cases) {
    await page.goto('about:blank');
    await open(page, url, fragment);
    await page.waitForFunction(() => !document.getElementById('notice').hidden);
    assert.match(await page.locator('#notice').innerText(), reason);
    assert.equal(await watching(page), false, String(reason));
  }
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array((16 << 20) + 1)], 'big.replay'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  });
  await page.waitForFunction(() => /big\.replay/.test(document.getElementById('notice').textContent));
  assert.match(await page.locator('#notice').innerText(), /big\.replay\): it is larger than 16777216 bytes/);
  assert.equal(await watching(page), false);
}));

// Where a browser has no deflate-raw streams, or refuses to make them, links
// are refused in words, and the game goes on.
test('without the deflate streams links are refused in words and the game goes on', () => onFirstStart(async ({ page }) => {
  const fragment = `#replay=${zlib.deflateRawSync(Buffer.from(suiteReplay('first-start'))).toString('base64url')}`;
  const shown = () => page.locator('#notice').innerText();
  for (const how of ['missing', 'refusing']) {
    await page.evaluate(([how, fragment]) => {
      for (const name of ['CompressionStream', 'DecompressionStream']) {
        if (how === 'missing') delete window[name];
        else window[name] = class { constructor() { throw new TypeError('unsupported format'); } };
      }
      location.hash = '';
      location.hash = fragment;
    }, [how, fragment]);
    await page.waitForFunction(() => /link/.test(document.getElementById('notice').textContent));
    assert.equal(await shown(), 'The replay in this link is refused: this browser cannot open links.', how);
    assert.equal(await watching(page), false, how);
    await page.click('#more summary');
    await page.click('#share-replay');
    await page.waitForFunction(() => /No link/.test(document.getElementById('notice').textContent));
    assert.equal(await shown(), 'No link to this run: this browser cannot make links; save the replay instead.', how);
    const paints = await page.evaluate(() => window.morvathelquint.paints);
    await tickFrames(page, 3);
    assert.equal(await page.evaluate(() => window.morvathelquint.paints), paints + 3, `${how}: the game goes on`);
  }
}));

// The watched run keeps its own settings file: once it has ended, the player's
// first key boots the player's own game, whose changes reach the player's file
// (and the watched run's never do).
test('after a watched replay ends, a key gives back the player\'s own game, which is stored', () => onFirstStart(async ({ page }) => {
  const text = suiteReplay('options');
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'options.replay'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, text);
  await page.waitForFunction(() => document.body.classList.contains('watching'));
  await tickFrames(page, ticksOf(text) + 5);
  assert.ok(await watching(page), 'the ended replay stays on the display until a key');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.body.classList.contains('watching'));
  assert.equal(await storedSettings(page), null, 'the watched run stored nothing of the player\'s');
  // The player's own first start: the intro, the title, the options, one step of the ship speed, back.
  const t = IntroTicks + 5;
  const own = [[t, 'down', 'Enter'], [t + 1, 'up', 'Enter'], [t + 3, 'down', 'ArrowDown'], [t + 4, 'up', 'ArrowDown'],
    [t + 6, 'down', 'Enter'], [t + 7, 'up', 'Enter'], [t + 9, 'down', 'Enter'], [t + 10, 'up', 'Enter'],
    [t + 12, 'down', 'ArrowDown'], [t + 13, 'up', 'ArrowDown'], [t + 15, 'down', 'ArrowDown'], [t + 16, 'up', 'ArrowDown'],
    [t + 18, 'down', 'Enter'], [t + 19, 'up', 'Enter']];
  await playKeys(page, own, t + 25);
  const file = await storedSettings(page);
  assert.ok(file, 'the player\'s own change was stored');
  const record = [...file.subarray(4, 20)];
  assert.deepEqual(record.slice(0, 12), Array(12).fill(0), 'the player\'s own table, not the watched run\'s');
  assert.equal(record[13], 3, 'the ship speed the player chose');
}));
