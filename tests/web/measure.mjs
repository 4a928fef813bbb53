// Payload sizes (raw and gzip -9) of the page's files and the time from
// navigation start to the first frame drawn, over several fresh loads in
// headless Chromium. With several site folders, all are measured in one run,
// their loads taken in turn, so that two builds compare fairly.
//   cmake --build --preset release --target web-measure
//   node measure.mjs [LOADS] [SITE...]      (with the variables ctest sets)
import path from 'node:path';

import { launch, serve } from './harness.mjs';
import { pageSizes } from './sizes.mjs';

const loads = Number(process.argv[2] || 15);
const sites = process.argv.length > 3 ? process.argv.slice(3).map((site) => path.resolve(site)) : [process.env.MORVATHELQUINT_WEB_SITE];

for (const site of sites) {
  console.log(site);
  const sizes = pageSizes(site);
  for (const { name, raw, gzip } of sizes.files) {
    console.log(`  ${name.padEnd(22)} ${String(raw).padStart(7)} bytes raw ${String(gzip).padStart(7)} gzip`);
  }
  console.log(`  ${'total'.padEnd(22)} ${String(sizes.raw).padStart(7)} bytes raw ${String(sizes.gzip).padStart(7)} gzip`);
}

const servers = await Promise.all(sites.map((site) => serve(site)));
// Every load goes to the network: no worker answers from its cache.
const browser = await launch({ serviceWorkers: 'block' });
const times = sites.map(() => []);
try {
  for (let i = 0; i < loads; ++i) {
    for (const [s, server] of servers.entries()) {
      await browser.page.goto(`${server.url}?measure=${i}`);
      await browser.page.waitForFunction(() => window.morvathelquint && window.morvathelquint.firstFrame !== null);
      times[s].push(await browser.page.evaluate(() => window.morvathelquint.firstFrame));
    }
  }
} finally {
  await browser.close();
  await Promise.all(servers.map((server) => server.close()));
}
for (const [s, site] of sites.entries()) {
  const sorted = times[s].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  console.log(`${site}: load to first frame over ${loads} loads: median ${at(0.5)} ms, fastest ${at(0)} ms, slowest ${at(1)} ms`);
}
