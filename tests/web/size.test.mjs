// The page stays small: what a player downloads before the first frame.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageSizes } from './sizes.mjs';

const MaxRaw = 110_000, MaxGzip = 48_000;

test(`the page's files are at most ${MaxRaw} bytes, ${MaxGzip} gzipped`, () => {
  const sizes = pageSizes(process.env.MORVATHELQUINT_WEB_SITE);
  const listing = sizes.files.map((f) => `${f.name} ${f.raw} (${f.gzip})`).join(', ');
  assert.equal(sizes.files.length, 5, listing);
  assert.ok(sizes.raw <= MaxRaw, `${sizes.raw} bytes: ${listing}`);
  assert.ok(sizes.gzip <= MaxGzip, `${sizes.gzip} bytes gzipped: ${listing}`);
});
