// The page's half of bench/latency/measure.sh: the page in headless Chromium
// with ?latency, on the main menu, "8" pressed PRESSES times at uneven gaps;
// prints "LATENCY WAIT PRESENT" in ms for each press from the page's own log:
// the key event to the animation frame that shows the first picture it
// changed, to that picture's draw (the tick), and from the draw to that frame.
//   node page.mjs SITE PRESSES   (MORVATHELQUINT_WEB_NPM, MORVATHELQUINT_CHROMIUM set)
import { launch, serve } from '../../tests/web/harness.mjs';

const [site, presses] = [process.argv[2], Number(process.argv[3] || 200)];
const server = await serve(site, { missing: ['sw.js'] });
const browser = await launch({}, 'chromium');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
try {
  const { page } = browser;
  await page.goto(`${server.url}?latency`);
  await page.waitForFunction(() => window.morvathelquint && window.morvathelquint.firstFrame !== null);
  // Past the intro and the title to the main menu.
  for (let i = 0; i < 2; ++i) {
    await page.keyboard.press('Enter');
    await sleep(300);
  }
  await sleep(700);
  for (let i = 0; i < presses; ++i) {
    await page.keyboard.press('Digit8');
    await sleep(150 + (i * 37) % 97);
  }
  await sleep(300);
  const log = await page.evaluate(() => window.morvathelquint.latencyLog);
  const keys = log.filter(([what]) => what === 'key').map(([, time]) => time);
  for (const key of keys.slice(-presses)) {
    const drawn = log.findIndex(([what, time]) => what === 'draw' && time >= key);
    if (drawn < 0) break;
    const shown = log.findIndex(([what], i) => i > drawn && what === 'shown');
    if (shown < 0) break;
    const [draw, show] = [log[drawn][1], log[shown][1]];
    console.log(`${(show - key).toFixed(3)} ${(draw - key).toFixed(3)} ${(show - draw).toFixed(3)}`);
  }
} finally {
  await browser.close();
  server.close();
}
