// Installable and offline: the manifest and its icons, and a start with the
// network gone after a first visit.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { lacks, onFirstStart, tickFrames } from './harness.mjs';

test('the manifest names the game, its colours and its icons; the page has a description and lets pinch-zoom be', () => onFirstStart(async ({ page, url }) => {
  const head = await page.evaluate(() => ({
    manifest: document.querySelector('link[rel="manifest"]')?.href,
    touchIcon: document.querySelector('link[rel="apple-touch-icon"]')?.href,
    description: document.querySelector('meta[name="description"]')?.content,
    viewport: document.querySelector('meta[name="viewport"]').content,
  }));
  assert.ok(head.description.length > 40);
  assert.doesNotMatch(head.viewport, /user-scalable\s*=\s*no|maximum-scale/);
  const manifest = await (await page.request.get(head.manifest)).json();
  assert.equal(manifest.name, 'Morvathelquint');
  assert.equal(manifest.display, 'standalone');
  assert.ok(manifest.theme_color && manifest.background_color);
  for (const icon of [...manifest.icons, { src: head.touchIcon, sizes: '192x192' }]) {
    const response = await page.request.get(new URL(icon.src, url).href);
    assert.equal(response.status(), 200, icon.src);
    const size = await page.evaluate(async (src) => {
      const bitmap = await createImageBitmap(await (await fetch(src)).blob());
      return `${bitmap.width}x${bitmap.height}`;
    }, icon.src);
    assert.equal(size, icon.sizes, icon.src);
  }
}));

test('after a first visit the page starts offline', { skip: lacks('offline') }, () => onFirstStart(async ({ page, context, url, errors }) => {
  await page.evaluate(() => navigator.serviceWorker.ready);
  // The worker takes the page over once it has kept the files.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await context.setOffline(true);
  assert.equal(await page.evaluate(() => fetch('/clear-storage').then(() => 'reached', () => 'offline')), 'offline');
  assert.deepEqual(errors.splice(0), ['Failed to load resource: net::ERR_FAILED'], 'only that fetch failed');
  for (const query of ['', '?test']) {
    await page.goto(`${url}${query}`);
    await page.waitForFunction(() => window.morvathelquint && document.body.classList.contains('ready'));
  }
  const frames = await tickFrames(page, 3);
  assert.ok(frames.every((f) => !f.includes('9')), 'the game runs');
}, { testMode: false }));
