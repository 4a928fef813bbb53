// A first start in the browser: the intro, then the title, as the headless runner shows them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { IntroTicks, assertSameFrames, distinctFrames, headless, launch, open, serve, tickFrames } from './harness.mjs';

let server;
before(async () => { server = await serve(); });
after(async () => { await server.close(); });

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
    assert.ok(distinctFrames(shown.slice(0, IntroTicks - 1)) > 100, 'the intro scrolls');
    const title = shown.slice(IntroTicks + 1);
    assert.equal(distinctFrames(title), 1, 'the title stays put');
    assert.notEqual(title[0], shown[0]);
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
  }
});
