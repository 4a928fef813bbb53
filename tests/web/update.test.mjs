// A new build reaches a returning player on the plainest static host: Python's
// http.server, which sends Last-Modified and no Cache-Control, so the browser
// may keep the old files as fresh in its HTTP cache. The new worker must fetch
// the new build's files past that cache.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { launch } from './harness.mjs';

// Python's server on a port it picks itself (a port found free first may be taken
// before it binds), told once it listens: the line it prints then.
function startServer(site) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', site],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const port = new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = / port (\d+) /.exec(seen);
      if (found) resolve(Number(found[1]));
    });
    server.on('exit', () => reject(new Error(`http.server ended before listening: ${seen}`)));
  });
  return { server, port };
}

test('a new build on a plain static host is picked up after a reload', async () => {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-update-'));
  fs.cpSync(process.env.MORVATHELQUINT_WEB_SITE, site, { recursive: true });
  // Files ten days old look fresh for a day to the browser's heuristics.
  const old = new Date(Date.now() - 10 * 86400e3);
  for (const name of fs.readdirSync(site)) fs.utimesSync(path.join(site, name), old, old);
  const { server, port } = startServer(site);
  const browser = await launch();
  const version = () => browser.page.evaluate(() => document.querySelector('meta[name="version"]').content);
  try {
    const url = `http://127.0.0.1:${await port}/`;
    await browser.page.goto(url);
    await browser.page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    const first = await version();
    // The next build: another version in the page, another cache in the worker.
    const page = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
    fs.writeFileSync(path.join(site, 'index.html'), page.replace(`name="version" content="${first}"`, 'name="version" content="next"'));
    const worker = fs.readFileSync(path.join(site, 'sw.js'), 'utf8');
    const oldCache = /morvathelquint-[0-9a-f]+/.exec(worker)[0];
    fs.writeFileSync(path.join(site, 'sw.js'), worker.replace(oldCache, 'morvathelquint-next'));
    let seen = first;
    for (let reload = 0; reload < 4 && seen !== 'next'; ++reload) {
      await browser.page.reload();
      // The new worker installs and takes over while the page runs: its cache exists from
      // the start of its install, the old one is gone once it has activated, which a busy
      // machine can take seconds to reach. (Polled in the page: waitForFunction takes the
      // promise an async check returns for true.)
      await browser.page.evaluate(async (oldCache) => {
        for (const given = performance.now(); performance.now() - given < 120e3;) {
          const names = await caches.keys();
          if (names.includes('morvathelquint-next') && !names.includes(oldCache)) return;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        throw new Error(`the new worker did not activate in two minutes: caches ${await caches.keys()}`);
      }, oldCache);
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
