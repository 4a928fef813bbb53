// A game left in progress (the page reloaded, its tab closed, the page hidden
// and never shown again) is offered at the next start, once: select resumes
// it where it was, back starts afresh. A game that ended or was left at the
// menu is not offered, and a kept state goes through the checked restore.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { back, lacks, onFirstStart, open, playKeys, reload, storedSettings, storedValue, storeValue, tickFrames, waitReady } from './harness.mjs';

const ToGame = [[2, 'down', 'Enter'], [3, 'up', 'Enter'], [4, 'down', 'Enter'], [5, 'up', 'Enter'],
  [6, 'down', 'Enter'], [7, 'up', 'Enter'], [8, 'down', 'ArrowRight'], [9, 'down', 'Space'], [20, 'up', 'ArrowRight'],
  [22, 'up', 'Space']];
const Offer = 'Resume the game you left? (select: resume, back: new game)';
const display = (page) => page.evaluate(() => [...window.morvathelquint.display()].map((v) => Math.min(v, 3)).join(''));
const noticeText = (page) => page.evaluate(() => document.getElementById('notice').textContent);
// The page's handle comes once the start has offered what it found.
const started = waitReady;
const inGame = (page) => page.evaluate(() => window.morvathelquint.inGame);

test('a game left by a reload is offered once; select resumes it paused where it was, and stores nothing by itself',
  () => onFirstStart(async ({ page }) => {
    await playKeys(page, ToGame, 40);
    assert.ok(await inGame(page));
    const left = await display(page);
    await reload(page);
    await started(page);
    assert.equal(await noticeText(page), Offer);
    await page.evaluate(() => window.morvathelquint.stored());
    const settings = await storedSettings(page);
    assert.equal(await inGame(page), false, 'the new start shows its intro until the player answers');
    // Keys other than select and back go to the game and leave the offer standing.
    await page.keyboard.press('ArrowLeft');
    assert.equal(await noticeText(page), Offer);
    await page.keyboard.press('Enter');
    assert.ok(await inGame(page));
    assert.equal(await display(page), left, 'the display as the game was left');
    assert.equal(await page.evaluate(() => window.morvathelquint.paused), 'key');
    assert.match(await noticeText(page), /^The game you left, paused where it was/);
    await page.keyboard.press('KeyP');
    const after = await tickFrames(page, 10);
    assert.notEqual(after.at(-1), left, 'the game goes on');
    // The load wrote no settings file: the hiscores and options are as they were stored.
    await page.evaluate(() => window.morvathelquint.stored());
    assert.deepEqual(await storedSettings(page), settings);
    assert.equal(await storedValue(page, 'resume'), null, 'taken out as it was offered');

    // Played on, then left at the menu: nothing to offer.
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => !window.morvathelquint.inGame);
    await reload(page);
    await started(page);
    assert.notEqual(await noticeText(page), Offer);
  }));

test('back declines the game left, which is not offered again; a game hidden, shown again and ended is not kept',
  () => onFirstStart(async ({ page }) => {
    await playKeys(page, ToGame, 40);
    await reload(page);
    await started(page);
    assert.equal(await noticeText(page), Offer);
    await page.keyboard.press('Escape');
    assert.equal(await noticeText(page), '');
    assert.equal(await page.evaluate(() => window.morvathelquint.paused), null, 'back answered the offer, no pause');
    await playKeys(page, ToGame, 40);
    assert.ok(await inGame(page));
    // Hidden (a phone keeps it so), then shown again: the game goes on here, and
    // what was kept for a next start is dropped once it is left at the menu.
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.evaluate(() => window.morvathelquint.stored());
    assert.ok(await storedValue(page, 'resume') instanceof Uint8Array, 'kept while hidden');
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.evaluate(() => window.morvathelquint.stored());
    assert.equal(await storedValue(page, 'resume'), null, 'dropped when shown again');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => !window.morvathelquint.inGame);
    await reload(page);
    await started(page);
    assert.notEqual(await noticeText(page), Offer);
  }));

test('a kept state the game cannot reach is refused with the reason, and the new game goes on', () => onFirstStart(async ({ page }) => {
  await playKeys(page, ToGame, 40);
  await page.keyboard.press('F2');
  await page.waitForFunction(() => /saved in slot 0/.test(document.getElementById('notice').textContent));
  await page.evaluate(() => window.morvathelquint.stored());
  const state = await storedValue(page, 'state-0');
  // A display byte no display holds, under a checksum made again to match.
  const bad = unreachable(state);
  for (const [stored, reason] of [[bad, /^The game you left cannot be resumed: a state the game cannot reach \(its display\)\.$/],
    [state.slice(0, 100), /^The game you left cannot be resumed: a snapshot of the wrong size/]]) {
    await storeValue(page, [...stored], 'resume');
    await page.evaluate(() => localStorage.removeItem('morvathelquint:resume'));
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => !window.morvathelquint.inGame);
    await reload(page);
    await started(page);
    assert.equal(await noticeText(page), Offer);
    await page.keyboard.press('Enter');
    assert.match(await noticeText(page), reason);
    assert.equal(await inGame(page), false);
    assert.ok((await tickFrames(page, 3)).length === 3 && await page.evaluate(() => window.morvathelquint.running));
  }
}));

test('a game left by closing its tab is offered in the next tab', { skip: lacks('tabs') }, () => onFirstStart(async ({ context, url }) => {
  const tab = await context.newPage();
  await open(tab, url);
  await playKeys(tab, ToGame, 40);
  const left = await display(tab);
  await tab.close({ runBeforeUnload: true });
  const next = await context.newPage();
  await open(next, url);
  await started(next);
  assert.equal(await noticeText(next), Offer);
  await next.keyboard.press('Enter');
  assert.equal(await display(next), left);
  await next.close();
}));

test('a watched replay in its game is not kept', () => onFirstStart(async ({ page }) => {
  const replay = 'morvathelquint-replay 1\nseed 0\nsettings none\nkey 2 257 86\nkey 3 263 86\nkey 4 257 86\nkey 5 263 86\n'
    + 'key 6 257 86\nkey 7 263 86\nticks 400\n';
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'game.replay'));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
  }, replay);
  await page.waitForFunction(() => window.morvathelquint.watching === 1);
  await tickFrames(page, 40);
  assert.ok(await inGame(page), 'the replay is in its game');
  await reload(page);
  await started(page);
  assert.notEqual(await noticeText(page), Offer);
  assert.equal(await page.evaluate(() => localStorage.getItem('morvathelquint:resume')), null);
}));

// Another page of the site, then back: from the back-forward cache (whose page was torn down as
// it went) or loaded afresh, the game left is offered.
test('a game left for another page of the site is offered on coming back', () => onFirstStart(async ({ page, url }) => {
  await playKeys(page, ToGame, 40);
  const left = await display(page);
  await page.goto(`${url}elsewhere`);
  await page.waitForFunction(() => document.title === 'Elsewhere');
  await back(page);
  await waitReady(page);
  await page.waitForFunction((offer) => document.getElementById('notice').textContent === offer, Offer);
  await page.keyboard.press('Enter');
  assert.equal(await display(page), left);
  assert.ok(await inGame(page));
}, { cacheable: true, backForwardCache: true }));

// The device's checksum of a snapshot (device/snapshot.cpp), for a test that makes one by hand.
function checksum(bytes, n) {
  const M = (1n << 64n) - 1n, Lanes = 8;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const sums = Array(Lanes).fill(0n), sumsOfSums = Array(Lanes).fill(0n);
  let i = 0;
  for (; i + 8 * Lanes <= n; i += 8 * Lanes) {
    for (let k = 0; k < Lanes; ++k) {
      sums[k] = (sums[k] + view.getBigUint64(i + 8 * k, true)) & M;
      sumsOfSums[k] = (sumsOfSums[k] + sums[k]) & M;
    }
  }
  let h = BigInt(n);
  for (let k = 0; k < Lanes; ++k) h = ((((h ^ sums[k]) * 0x100000001B3n) & M) ^ ((sumsOfSums[k] * 0x9E3779B185EBCA87n) & M)) & M;
  for (; i < n; ++i) h = ((h ^ BigInt(bytes[i])) * 0x100000001B3n) & M;
  return h ^ (h >> 29n);
}
// The snapshot's first display byte made 7 (device/snapshot_layout.h: the head, then 64 bytes of the device).
function unreachable(state) {
  const bytes = Uint8Array.from(state);
  const HeadBytes = 4 + 2 + 2 + 24 + 4 + 4, DisplayAt = HeadBytes + 8 + 8 + 4 + 4 + 8 + 4 + 16;
  bytes[DisplayAt] = 7;
  new DataView(bytes.buffer).setBigUint64(bytes.length - 8, checksum(bytes, bytes.length - 8), true);
  return bytes;
}
