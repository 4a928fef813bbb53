// Payload sizes (raw and gzip -9) of the page's files and the time from
// navigation start to the first frame drawn, in each engine (headless
// Chromium, firefox-esr, WebKitGTK): LOADS loads in one browser (a player
// coming back: the page's storage kept), and a quarter as many first visits,
// each in a new browser with a new profile. No worker answers from its cache:
// the site is served without one. With several site folders, all are
// measured in one run, their loads taken in turn, so that two builds compare
// fairly.
//   cmake --build --preset release --target web-measure
//   node measure.mjs [LOADS] [SITE...]      (with the variables ctest sets;
//   MORVATHELQUINT_ENGINES=chromium,webkit for some engines only)
import path from 'node:path';

import { Engines, launch, serve } from './harness.mjs';
import { pageSizes } from './sizes.mjs';

const loads = Number(process.argv[2] || 15);
const sites = process.argv.length > 3 ? process.argv.slice(3).map((site) => path.resolve(site)) : [process.env.MORVATHELQUINT_WEB_SITE];
const engines = process.env.MORVATHELQUINT_ENGINES ? process.env.MORVATHELQUINT_ENGINES.split(',') : Engines;

for (const site of sites) {
  console.log(site);
  const sizes = pageSizes(site);
  for (const { name, raw, gzip } of sizes.files) {
    console.log(`  ${name.padEnd(22)} ${String(raw).padStart(7)} bytes raw ${String(gzip).padStart(7)} gzip`);
  }
  console.log(`  ${'total'.padEnd(22)} ${String(sizes.raw).padStart(7)} bytes raw ${String(sizes.gzip).padStart(7)} gzip`);
}

const firstVisits = Math.max(3, Math.round(loads / 4));
const servers = await Promise.all(sites.map((site) => serve(site, { missing: ['sw.js'] })));
const firstFrame = async (page, url) => {
  await page.goto(url);
  await page.waitForFunction(() => window.morvathelquint && window.morvathelquint.firstFrame !== null);
  return page.evaluate(() => window.morvathelquint.firstFrame);
};
const results = [];
try {
  for (const engine of engines) {
    const returning = sites.map(() => []), first = sites.map(() => []);
    const browser = await launch({}, engine);
    try {
      for (let i = 0; i < loads; ++i) {
        for (const [s, server] of servers.entries()) returning[s].push(await firstFrame(browser.page, `${server.url}?measure=${i}`));
      }
    } finally {
      await browser.close();
    }
    for (let i = 0; i < firstVisits; ++i) {
      for (const [s, server] of servers.entries()) {
        const fresh = await launch({}, engine);
        try {
          first[s].push(await firstFrame(fresh.page, `${server.url}?first=${i}`));
        } finally {
          await fresh.close();
        }
      }
    }
    results.push({ engine, returning, first });
  }
} finally {
  await Promise.all(servers.map((server) => server.close()));
}
const summary = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
  return `median ${at(0.5)} ms, fastest ${at(0)} ms, slowest ${at(1)} ms`;
};
for (const { engine, returning, first } of results) {
  for (const [s, site] of sites.entries()) {
    console.log(`${engine} ${site}: load to first frame over ${loads} loads: ${summary(returning[s])}`);
    console.log(`${engine} ${site}: first visits, ${firstVisits} new profiles: ${summary(first[s])}`);
  }
}
