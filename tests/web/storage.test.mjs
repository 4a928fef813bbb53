// Stored settings: bad values set aside, the reset action, and a hiscore that
// survives the browser being killed after the page was hidden.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { assertSameFrames, clearStorage, headless, headlessReplay, lacks, onFirstStart, open, reload, serve, startChromium, storedSettings, storedValue, storeValue, suiteReplay, tickFrames } from './harness.mjs';

const LegacyKey = 'morvathelquint:settings';

// A settings file holding one record: its header, the 16 bytes, the trailer.
const settingsFile = (recordHex) => Buffer.from(`10001000${recordHex}000000007f514f56`, 'hex');
// The events and length of a replay's text.
function replayEvents(text) {
  const lines = text.split('\n');
  const events = lines.filter((l) => l.startsWith('key ')).map((l) => l.split(' ').slice(1).map(Number));
  const ticks = Number(lines.find((l) => l.startsWith('ticks ')).split(' ')[1]);
  const settings = lines.find((l) => l.startsWith('settings ')).split(' ')[1];
  const seed = Number(lines.find((l) => l.startsWith('seed ')).split(' ')[1]);
  return { events, ticks, settings, seed };
}
// A first start with the value stored; local: as base64 text in local
// storage, where earlier pages kept the settings.
async function store(page, url, value, local = false) {
  await clearStorage(page, url);
  if (local) await page.evaluate(([key, value]) => localStorage.setItem(key, value), [LegacyKey, value]);
  else await storeValue(page, value);
}
const notice = (page) => page.evaluate(() => {
  const line = document.getElementById('notice');
  return line.hidden ? '' : line.textContent;
});

const randomText = (n) => Array.from({ length: n }, () => String.fromCharCode(33 + Math.floor(Math.random() * 94))).join('');
const garbage = randomText(300);
const BadValues = [
  { what: '2,000,000 bytes', value: { random: 2_000_000 }, kept: false },
  { what: 'random bytes', value: { random: 57 }, kept: true },
  { what: 'no bytes', value: [], kept: true },
  { what: 'text', value: garbage, kept: true },
  { what: 'a number', value: 7, kept: false },
  { what: '2,000,000 bytes of text in local storage', value: 'A'.repeat(2_000_000), local: true, kept: false },
  { what: 'random garbage in local storage', value: garbage, local: true, kept: true },
];

test('a stored value the game cannot read is set aside with a notice; the game starts with its defaults', () => onFirstStart(async ({ page, url, errors }) => {
  const firstStart = headless([], 30).frames;
  for (const { what, value, kept, local } of BadValues) {
    await store(page, url, value, local);
    await open(page, url);
    assertSameFrames(await tickFrames(page, 30), firstStart, what);
    assert.match(await notice(page), /could not be read/, what);
    await page.evaluate(() => window.morvathelquint.stored());
    assert.equal(await storedValue(page), null, `${what}: not kept as the settings`);
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), LegacyKey), null, what);
    const aside = await storedValue(page, 'settings-set-aside');
    if (!kept) assert.equal(aside, null, `${what}: dropped`);
    else if (typeof value === 'string') assert.equal(aside, value, `${what}: set aside`);
    else assert.ok(aside instanceof Uint8Array, `${what}: set aside`);
    // The next start finds the file the game wrote, and says nothing.
    await reload(page);
    await page.waitForFunction(() => window.morvathelquint);
    assert.ok((await storedSettings(page)).length > 16, what);
    assert.equal(await notice(page), '', what);
    assert.deepEqual(errors, [], what);
  }
}));

test('"reset saved data" asks first, then forgets the stored settings and starts afresh', () => onFirstStart(async ({ page, url }) => {
  const stored = settingsFile('40420f00f40100006400000008020000');
  await store(page, url, [...stored]);
  await open(page, url);
  const withSettings = headless([], 10, stored).frames;
  assertSameFrames(await tickFrames(page, 5), withSettings.slice(0, 5), 'with the stored settings');

  const answers = [];
  page.on('dialog', (dialog) => {
    answers.push(dialog.message());
    return answers.length === 1 ? dialog.dismiss() : dialog.accept();
  });
  const reset = async () => {
    await page.click('#more summary');
    await page.click('#reset');
  };
  await reset();
  assert.match(answers[0], /Reset saved data\?/);
  assert.deepEqual(await storedSettings(page), new Uint8Array(stored));
  assertSameFrames(await tickFrames(page, 5), withSettings.slice(5, 10), 'declined: the run goes on');
  await page.selectOption('#palette', 'lcd');

  await reset();
  assert.equal(answers.length, 2);
  await page.evaluate(() => window.morvathelquint.stored());
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), [], 'nothing stored');
  assert.equal(await storedSettings(page), null, 'no settings stored');
  assert.equal(await page.locator('#palette').inputValue(), 'grey');
  assertSameFrames(await tickFrames(page, 30), headless([], 30).frames, 'a first start');
}));

test('a game over\'s hiscore survives the page being hidden and the browser killed', { skip: lacks('kill') }, async () => {
  const text = suiteReplay('full-game');
  const run = replayEvents(text);
  const runner = headlessReplay(text);
  const server = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-profile-'));
  try {
    let browser = await startChromium(profile);
    await store(browser.page, server.url, [...settingsFile(run.settings)]);
    await open(browser.page, server.url, `&seed=${run.seed}`);
    await browser.page.evaluate(({ events, ticks }) => window.morvathelquint.play(events, ticks), run);
    assert.deepEqual(await browser.page.evaluate(() => [...window.morvathelquint.display()].map((v) => Math.min(v, 3)).join('')),
      runner.frames.at(-1), 'the run ends on the runner\'s frame');
    // Headless Chromium keeps every page visible: the page is told it is hidden.
    await browser.page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    // Killed as soon as the page's storage says the write is done.
    await browser.page.evaluate(() => window.morvathelquint.stored());
    await browser.kill();

    browser = await startChromium(profile);
    try {
      // Any page of the origin reads its storage; this one runs no game.
      await browser.page.goto(`${server.url}manifest.webmanifest`);
      assert.deepEqual(await storedValue(browser.page), new Uint8Array(runner.settings),
        'byte for byte what the runner\'s teardown wrote');
    } finally {
      await browser.kill();
    }
  } finally {
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10 });
    await server.close();
  }
});

test('the settings are stored as soon as a game over has saved them', () => onFirstStart(async ({ page, url }) => {
  const text = suiteReplay('full-game');
  const run = replayEvents(text);
  const runner = headlessReplay(text);
  await store(page, url, [...settingsFile(run.settings)]);
  await open(page, url, `&seed=${run.seed}`);
  await page.evaluate(({ events, ticks }) => window.morvathelquint.play(events, ticks), run);
  await page.evaluate(() => window.morvathelquint.stored());
  assert.deepEqual(await storedValue(page), new Uint8Array(runner.settings), 'stored with no teardown and no hiding');
}));

test('a save only IndexedDB kept wins over local storage\'s older copy, which the game booted from first', () => onFirstStart(async ({ page, url }) => {
  const older = headless([], 5).settings;
  const newer = settingsFile('40420f00f40100006400000008020000');
  await clearStorage(page, url);
  await storeValue(page, [...newer]);
  await storeValue(page, 2, 'serial');
  await page.evaluate((text) => {
    localStorage.setItem('morvathelquint:settings', text);
    localStorage.setItem('morvathelquint:serial', '1');
  }, older.toString('base64'));
  await open(page, url);
  const runner = headless([], 10, newer);
  assertSameFrames(await tickFrames(page, 10), runner.frames, 'IndexedDB\'s settings');
  await page.evaluate(() => window.morvathelquint.teardown());
  await page.evaluate(() => window.morvathelquint.stored());
  assert.deepEqual(await storedSettings(page), new Uint8Array(runner.settings), 'its teardown stored what the runner\'s wrote');
  assert.notDeepEqual(new Uint8Array(runner.settings), new Uint8Array(headless([], 10, older).settings));
}));
