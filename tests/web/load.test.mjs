// What a player sees when the page cannot start: missing files, a page opened
// from disk, and ?test typed by a player.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { lacks, launch, serve } from './harness.mjs';

const viewText = (page) => page.locator('#view').innerText();

test('missing game files say so, not that the browser lacks something', async () => {
  for (const name of ['morvathelquint.wasm', 'morvathelquint.js']) {
    const server = await serve(undefined, { missing: [name] });
    const browser = await launch();
    try {
      await browser.page.goto(server.url);
      await browser.page.waitForFunction(() => document.getElementById('view').classList.contains('failed'));
      const text = await viewText(browser.page);
      assert.match(text, /game files could not be loaded/, name);
      assert.match(text, new RegExp(name.replace('.', '\\.')), name);
      assert.doesNotMatch(text, /browser/i, name);
    } finally {
      await browser.close();
      await server.close();
    }
  }
});

test('a page opened from a file says to serve its folder over http', async () => {
  const browser = await launch();
  try {
    await browser.page.goto(`file://${path.join(process.env.MORVATHELQUINT_WEB_SITE, 'index.html')}`);
    await browser.page.waitForFunction(() => document.getElementById('view').classList.contains('failed'));
    assert.match(await viewText(browser.page), /served over http/);
  } finally {
    await browser.close();
  }
});

test('?test without a test driver plays the game as usual and says why', { skip: lacks('init') }, async () => {
  const server = await serve();
  const browser = await launch();
  try {
    await browser.context.addInitScript(() => Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false }));
    await browser.page.goto(`${server.url}?test`);
    await browser.page.waitForFunction(() => window.morvathelquint && window.morvathelquint.paints >= 5);
    assert.equal(await browser.page.evaluate(() => window.morvathelquint.testMode), false);
    assert.match(await browser.page.locator('#notice').innerText(), /test drivers/);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
    await server.close();
  }
});
