// A new build reaches a returning player on the plainest static host: Python's
// http.server, which sends Last-Modified and no Cache-Control, so the browser
// may keep the old files as fresh in its HTTP cache. The new worker must fetch
// the new build's files past that cache.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { launch } from './harness.mjs';

const freePort = () => new Promise((resolve) => {
  const probe = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

test('a new build on a plain static host is picked up after a reload', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-update-'));
  fs.cpSync(process.env.MORVATHELQUINT_WEB_SITE, site, { recursive: true });
  // Files ten days old look fresh for a day to the browser's heuristics.
  const old = new Date(Date.now() - 10 * 86400e3);
  for (const name of fs.readdirSync(site)) fs.utimesSync(path.join(site, name), old, old);
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
    { stdio: 'ignore' });
  const browser = await launch();
  const url = `http://127.0.0.1:${port}/`;
  const version = () => browser.page.evaluate(() => document.querySelector('meta[name="version"]').content);
  try {
    for (let i = 0; i < 50; ++i) {
      try {
        await browser.page.goto(url);
        break;
      } catch (error) {
        if (i === 49) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    await browser.page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const first = await version();
    // The next build: another version in the page, another cache in the worker.
    const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(site, 'index.html'), page.replace(`name="version" content="${first}"`, 'name="version" content="next"'));
    const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(site, 'sw.js'), worker.replace(/morvathelquint-[0-9a-f]+/, 'morvathelquint-next'));
    let seen = first;
    for (let reload = 0; reload < 4 && seen !== 'next'; ++reload) {
      await browser.page.reload();
      // The new worker installs and takes over while the page runs.
      for (let wait = 0; wait < 100; ++wait) {
        if (await browser.page.evaluate(async () => (await caches.keys()).includes('morvathelquint-next'))) break;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      await browser.page.waitForFunction(() => navigator.serviceWorker.controller?.state === 'activated');
      seen = await version();
    }
    assert.equal(seen, 'next', 'the new build shows');
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(site, { recursive: true, force: true });
  }
});
