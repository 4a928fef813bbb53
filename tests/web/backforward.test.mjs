// Leaving the game for another page of the site in the same tab: the browser
// may keep the page in its back-forward cache, frozen. The page must not leave
// a store transaction open there (WebKit then holds the store for every page
// of the site: the next visit starts without its storage), nor wait on one
// (Firefox finishes neither way a transaction begun as the page went away).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { back, onFirstStart, playKeys, reload, storedValue, waitReady } from './harness.mjs';

const ToGame = [[2, 'down', 'Enter'], [3, 'up', 'Enter'], [4, 'down', 'Enter'], [5, 'up', 'Enter'],
  [6, 'down', 'Enter'], [7, 'up', 'Enter'], [8, 'down', 'ArrowRight'], [20, 'up', 'ArrowRight']];
// A store answers in milliseconds: one that has not in 10 s is held.
const Patience = 10_000;
const noticeSays = (page, pattern) => page.waitForFunction((source) => new RegExp(source).test(document.getElementById('notice').textContent),
  pattern.source, { timeout: Patience }).catch(() => assert.fail(`no notice matching ${pattern} within ${Patience} ms`));
const answers = (promise, what) => Promise.race([promise,
  new Promise((resolve, reject) => setTimeout(() => reject(new Error(`${what}: the store does not answer`)), Patience))]);
const gone = async (page, url) => {
  await page.goto(`${url}elsewhere`);
  await page.waitForFunction(() => document.title === 'Elsewhere');
};

test('a page shown again from the back-forward cache saves and loads states, and the next visit finds its storage', (t) => onFirstStart(async ({ page, url }) => {
  await playKeys(page, ToGame, 30);
  await page.evaluate(() => { window.shownAgain = false; addEventListener('pageshow', (event) => { window.shownAgain = event.persisted; }); });
  await gone(page, url);
  await back(page);
  await waitReady(page);
  const cached = await page.evaluate(() => window.shownAgain === true);
  if (!cached) t.diagnostic('this engine did not keep the page in its back-forward cache: the page loaded afresh');

  // The save made as the page went away has finished: the write queue goes on.
  await answers(page.evaluate(() => window.morvathelquint.stored()), 'the page\'s writes after coming back');
  await page.keyboard.press('F2');
  await noticeSays(page, /^State saved in slot 0/);
  await reload(page);
  await waitReady(page);
  await page.keyboard.press('F4');
  await noticeSays(page, /loaded from slot 0/);

  // Left again, and the game opened afresh in the same tab (a shared link does
  // that): the cached page holds nothing of the store.
  await gone(page, url);
  await page.goto(`${url}?test`);
  // The page's handle comes once the page has read its store.
  await page.waitForFunction(() => window.morvathelquint, undefined, { timeout: Patience })
    .catch(() => assert.fail('the next visit\'s first read of the store does not answer'));
  await waitReady(page);
  assert.ok(await answers(storedValue(page, 'state-0'), 'a read on the next visit') instanceof Uint8Array, 'the state is kept');
  await page.keyboard.press('F4');
  await noticeSays(page, /loaded from slot 0/);
  await page.keyboard.press('F2');
  await noticeSays(page, /^State saved in slot 0/);
  if (!cached) t.skip('this engine did not keep the page in its back-forward cache');
}, { cacheable: true, backForwardCache: true }));

test('a write the store never answers is given up, and the writes after it go on', () => onFirstStart(async ({ page }) => {
  await playKeys(page, ToGame, 10);
  // The next readwrite transaction the page begins is carried out, but the
  // page hears neither its end nor its failure, as Firefox did for one begun
  // at pagehide.
  await page.evaluate(() => {
    const begin = IDBDatabase.prototype.transaction;
    let hang = true;
    IDBDatabase.prototype.transaction = function transaction(...args) {
      const real = begin.apply(this, args);
      if (args[1] !== 'readwrite' || !hang) return real;
      hang = false;
      return new Proxy(real, {
        get: (target, key) => (typeof target[key] === 'function' ? target[key].bind(target) : target[key]),
        set: (target, key, value) => {
          if (!['oncomplete', 'onabort', 'onerror'].includes(key)) target[key] = value;
          return true;
        },
      });
    };
  });
  await page.keyboard.press('F2');
  await noticeSays(page, /^State not saved in slot 0/);
  await page.keyboard.press('F6');
  await page.keyboard.press('F2');
  await noticeSays(page, /^State saved in slot 9/);
  await page.keyboard.press('F4');
  await noticeSays(page, /loaded from slot 9/);
}));
