// Payload sizes (raw and gzip -9) and the time from navigation start to the
// first frame drawn, over several fresh loads in headless Chromium.
//   cmake --build --preset release --target web-measure
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { launch, serve } from './harness.mjs';

const site = process.env.MORVATHELQUINT_WEB_SITE;
const loads = Number(process.argv[2] || 15);
let rawTotal = 0, gzipTotal = 0;
for (const name of ['index.html', 'morvathelquint.js', 'morvathelquint.wasm']) {
  const data = fs.readFileSync(path.join(site, name));
  const gzip = zlib.gzipSync(data, { level: 9 }).length;
  rawTotal += data.length;
  gzipTotal += gzip;
  console.log(`${name.padEnd(20)} ${String(data.length).padStart(7)} bytes raw ${String(gzip).padStart(7)} gzip`);
}
console.log(`${'total'.padEnd(20)} ${String(rawTotal).padStart(7)} bytes raw ${String(gzipTotal).padStart(7)} gzip`);

const server = await serve(site);
const browser = await launch();
const times = [];
try {
  for (let i = 0; i < loads; ++i) {
    // A new origin each time would defeat caching; the server sends no-store anyway.
    await browser.page.goto(`${server.url}?measure=${i}`);
    await browser.page.waitForFunction(() => window.morvathelquint && window.morvathelquint.firstFrame !== null);
    times.push(await browser.page.evaluate(() => window.morvathelquint.firstFrame));
  }
} finally {
  await browser.close();
  await server.close();
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(1);
console.log(`load to first frame over ${loads} loads: median ${at(0.5)} ms, fastest ${at(0)} ms, slowest ${at(1)} ms`);
