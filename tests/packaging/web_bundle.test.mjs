// The web bundle as a host gets it: unpacked, it holds every file of the built page and a
// README, and the page starts from a plain static server and plays the runner's frames.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const version = process.env.MORVATHELQUINT_VERSION;
const bundle = process.env.MORVATHELQUINT_WEB_BUNDLE;
const built = process.env.MORVATHELQUINT_WEB_SITE;
const unpacked = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-bundle-'));
const site = path.join(unpacked, `morvathelquint-web-${version}`);

// Every file below folder, as relative paths (Debian 12's node has no recursive readdir).
const filesBelow = (folder, prefix = '') => fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })
  .flatMap((entry) => {
    const name = path.join(prefix, entry.name);
    return entry.isDirectory() ? filesBelow(folder, name) : [name];
  }).sort();

before(() => {
  const tar = spawnSync('tar', ['-xzf', bundle, '-C', unpacked], { encoding: 'utf8' });
  assert.equal(tar.status, 0, `tar: ${tar.stderr}`);
});
after(() => fs.rmSync(unpacked, { recursive: true, force: true }));

test('the bundle is one folder with every file of the built page and a README', () => {
  assert.deepEqual(fs.readdirSync(unpacked), [path.basename(site)]);
  const expected = [...filesBelow(built), 'README'].sort();
  assert.deepEqual(filesBelow(site), expected);
  for (const name of filesBelow(built)) {
    assert.ok(fs.readFileSync(path.join(site, name)).equals(fs.readFileSync(path.join(built, name))), `${name} differs`);
  }
  const readme = fs.readFileSync(path.join(site, 'README'), 'utf8');
  assert.match(readme, new RegExp(`^Morvathelquint ${version.replace('.', '\\.')},`));
  assert.match(readme, /application\/wasm/);
});

test('the unpacked page starts from a static server and shows the intro', async () => {
  // The harness serves MORVATHELQUINT_WEB_SITE: point it at the unpacked folder.
  process.env.MORVATHELQUINT_WEB_SITE = site;
  const { headless, onFirstStart, assertSameFrames, tickFrames } = await import('../web/harness.mjs');
  await onFirstStart(async ({ page }) => {
    assert.equal(await page.getAttribute('meta[name="version"]', 'content'), version);
    const ticks = 30;
    assertSameFrames(await tickFrames(page, ticks), headless([], ticks).frames, 'intro from the bundle');
  });
});
