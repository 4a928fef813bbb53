// Payload sizes (raw and gzip -9) of the page's files and the time from
// navigation start to the first frame drawn, over several fresh loads in
// headless Chromium. With several site folders, all are measured in one run,
// their loads taken in turn, so that two builds compare fairly.
//   cmake --build --preset release --target web-measure
//   node measure.mjs [LOADS] [SITE...]      (with the variables ctest sets)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { launch, serve } from './harness.mjs';

const loads = Number(process.argv[2] || 15);
const sites = process.argv.length > 3 ? process.argv.slice(3).map((site) => path.resolve(site)) : [process.env.MORVATHELQUINT_WEB_SITE];
// The page's three files, and its manifest and worker where it has them.
const Files = ['index.html', 'morvathelquint.js', 'morvathelquint.wasm', 'manifest.webmanifest', 'sw.js'];

for (const site of sites) {
  console.log(site);
  let rawTotal = 0, gzipTotal = 0;
  for (const name of Files.filter((name) => fs.existsSync(path.join(site, name)))) {
    const data = fs.readFileSync(path.join(site, name));
    const gzip = zlib.gzipSync(data, { level: 9 }).length;
    rawTotal += data.length;
    gzipTotal += gzip;
    console.log(`  ${name.padEnd(22)} ${String(data.length).padStart(7)} bytes raw ${String(gzip).padStart(7)} gzip`);
  }
  console.log(`  ${'total'.padEnd(22)} ${String(rawTotal).padStart(7)} bytes raw ${String(gzipTotal).padStart(7)} gzip`);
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
