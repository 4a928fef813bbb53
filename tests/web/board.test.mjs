// The page as the hiscore board's client: the board program started here on
// 127.0.0.1 with SQLite and the page build, and Chromium playing board runs
// on it in real time. One board and one browser serve every case. (That a
// static host's page shows no board control is checked by web.first_start.)
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Width, assertSameFrames, firstDifference, headlessReplay, launch, tickFrames, waitReady } from './harness.mjs';

const Program = process.env.MORVATHELQUINT_BOARD;
const skip = Program ? false : 'the board program was not built (Boost, SQLite, ICU and CLI11 are needed)';

let board, browser;

async function startBoard() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-board-page-'));
  const child = spawn(Program, ['--listen', '127.0.0.1:0', '--database', path.join(folder, 'board.sqlite'),
    '--site', process.env.MORVATHELQUINT_WEB_SITE,
    // --no-jail where the kernel cannot jail the verifier (tests/web/CMakeLists.txt)
    ...(process.env.MORVATHELQUINT_BOARD_OPTIONS || '').split(' ').filter(Boolean)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = /listening on (http:\S+\/)/.exec(seen);
      if (found) resolve(found[1]);
    });
    exited.then(() => reject(new Error(`the board ended before listening: ${seen}`)));
  });
  return {
    url,
    json: async (where) => (await fetch(new URL(where, url))).json(),
    text: async (where) => (await fetch(new URL(where, url))).text(),
    stop: async () => {
      child.kill('SIGTERM');
      assert.equal(await exited, 0, 'the board drains and exits 0');
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

before(async () => {
  if (skip) return;
  board = await startBoard();
  browser = await launch();
});
after(async () => {
  if (skip) return;
  await browser.close();
  await board.stop();
  assert.deepEqual(browser.errors, []);
});

// The browser logs the refusals and failures a case brought about: those are
// taken off the page's errors, which must otherwise stay empty.
function expectLogged(pattern) {
  const others = browser.errors.splice(0).filter((error) => !pattern.test(error));
  browser.errors.push(...others);
}

const phase = (page) => page.evaluate(() => window.morvathelquint.board.phase());
const said = (page) => page.locator('#board-said').innerText();

// The page from the board, in test mode, once it has asked whether a board serves it.
async function openBoardPage(page) {
  await page.goto(`${board.url}play/?test`);
  await waitReady(page);
  await page.waitForFunction(() => window.morvathelquint.board !== undefined);
}

// Starts a board run under the name and marks its start: the ticks that follow
// keep to the game's own pace from there, as a player's would.
async function startRun(page, name) {
  await page.fill('#board-name', name);
  await page.click('#board-play');
  await page.waitForFunction(() => window.morvathelquint.board.phase() === 'menus');
  await page.evaluate(() => {
    window.runStart = performance.now();
    window.runTicks = 0;
  });
}
// Ticks in real time: never ahead of the run's start by more game time than has passed.
// until: a board phase to stop at (at most count ticks).
function pacedTicks(page, count, until = null) {
  return page.evaluate(async ({ count, until }) => {
    const game = window.morvathelquint;
    for (let i = 0; i < count && game.board.phase() !== until; ++i) {
      const due = window.runStart + 30 * (window.runTicks + 1);
      while (performance.now() < due) await new Promise((resolve) => setTimeout(resolve, due - performance.now()));
      game.tick();
      ++window.runTicks;
    }
    return window.runTicks;
  }, { count, until });
}
// An honest game: leave the intro and the title, start a game, then fire and
// steer up into the UFOs until the last life is gone.
async function startGame(page) {
  for (const wait of [3, 3, 2]) {
    await pacedTicks(page, wait);
    await page.keyboard.press('Enter');
  }
  await pacedTicks(page, 2);
  assert.equal(await phase(page), 'playing');
  await page.keyboard.down('Space');
  await page.keyboard.down('ArrowUp');
}
async function playToGameOver(page) {
  await pacedTicks(page, 3000, 'sent');
  await page.keyboard.up('Space');
  await page.keyboard.up('ArrowUp');
  assert.equal(await phase(page), 'sent', 'the game is over and the run was sent');
}

const escaped = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');

test('a board run played in the page enters the board with the score the board computed, and its link plays it again', { skip }, async () => {
  const { page } = browser;
  await openBoardPage(page);
  assert.ok(await page.evaluate(() => window.morvathelquint.board !== null));
  const name = 'Páge <b>"&';
  await startRun(page, name);
  await startGame(page);
  await playToGameOver(page);
  const shown = await page.evaluate(() => Array.from(window.morvathelquint.display(), (v) => String(v)).join(''));
  const ticks = await page.evaluate(() => window.runTicks);
  await page.waitForFunction(() => /rank|refused|failed|reached/.test(document.getElementById('board-said').textContent));
  const told = await said(page);
  const [, rank, score] = /^On the board: rank (\d+) with (\d+) points/.exec(told) || assert.fail(told);
  assert.equal(rank, '1');

  // The board lists it with the score its own game reached, which the runner's playing of the stored replay agrees with.
  const { entries } = await board.json('api/board');
  assert.equal(entries.length, 1);
  assert.equal(entries[0].name, name);
  assert.equal(entries[0].score, Number(score));
  assert.equal(entries[0].ticks, ticks);
  const replay = await board.text(entries[0].replay);
  const runner = headlessReplay(replay);
  assert.equal(runner.settings.readUInt32LE(4), Number(score), 'the runner\'s game entered the same score');
  assert.equal(runner.frames.length, ticks);
  assert.equal(shown, runner.frames.at(-1), `the page's game over: ${firstDifference(shown, runner.frames.at(-1))}`);
  // The name the player typed is remembered for the next run.
  assert.equal(await page.evaluate(() => localStorage.getItem('morvathelquint:board-name')), name);

  // The board's page links the entry to the page's replay link, which plays the very run.
  const html = await board.text('/');
  const row = new RegExp(`<td>${escaped(name)}</td><td class="n">${score}</td>.*?<a href="(/play/#replay=[A-Za-z0-9_-]+)">watch</a>`).exec(html);
  assert.ok(row, 'the entry and its link are on the board\'s page, the name escaped');
  const [where, fragment] = row[1].split('#');
  await page.goto(`${board.url.replace(/\/$/, '')}${where}?test#${fragment}`);
  await waitReady(page);
  await page.waitForFunction(() => document.body.classList.contains('watching'));
  assert.equal(await phase(page), null);
  assertSameFrames(await tickFrames(page, ticks), runner.frames, 'the board\'s link');
  assert.equal(Width * 92, shown.length);
  // Followed as a player follows it, on the page's own clock: it plays at the game's pace (a tick each 30 ms).
  await page.goto(`${board.url.replace(/\/$/, '')}${row[1]}`);
  await waitReady(page);
  await page.waitForFunction(() => window.morvathelquint.watching === 1);
  const pace = await page.evaluate(() => new Promise((resolve) => {
    const start = [performance.now(), window.morvathelquint.paints];
    setTimeout(() => requestAnimationFrame(() => {
      resolve((window.morvathelquint.paints - start[1]) / ((performance.now() - start[0]) / 1000));
    }), 1000);
  }));
  assert.ok(Math.abs(pace - 1000 / 30) <= 0.2 * 1000 / 30, `the board's link plays at ${pace.toFixed(1)} paints a second`);
});

test('the aids are refused during a board run, and a failed submission is told with the run kept', { skip }, async () => {
  const { page } = browser;
  await openBoardPage(page);
  await startRun(page, 'Aided');
  await startGame(page);
  await pacedTicks(page, 10);
  const notice = () => page.locator('#notice').innerText();
  // The time-travel layer refuses them; the first K only pauses (a pause is no aid), P goes on.
  for (const [key, what] of [['KeyR', /^Rewind is off in a board run\.$/], ['KeyE', /^Slow motion is off in a board run\.$/],
    ['F2', /^State not saved: Saving states is off in a board run\.$/], ['KeyK', null], ['KeyK', /^Frame advance is off in a board run\.$/],
    ['KeyP', null]]) {
    await page.keyboard.down(key);
    await pacedTicks(page, 2);
    if (what) assert.match(await notice(), what, key);
    assert.equal(await page.evaluate(() => window.morvathelquint.travel), null, key);
    await page.keyboard.up(key);
  }
  assert.equal(await page.evaluate(() => window.morvathelquint.paused), null);
  assert.equal(await page.evaluate(() => window.morvathelquint.rewind(5)), 0, 'the test\'s own rewind is refused too');
  assert.notEqual(await page.evaluate(() => window.morvathelquint.replay()), '', 'the run is still one replay');

  // The board is busy once, then gone: the page says so and keeps the run.
  let asked = 0;
  await page.route('**/api/runs', (route) => (++asked === 1
    ? route.fulfill({ status: 503, headers: { 'retry-after': '1', 'content-type': 'application/json' },
      body: JSON.stringify({ error: 'the board is busy verifying other runs; try again shortly' }) })
    : route.abort('connectionrefused')));
  await playToGameOver(page);
  await page.waitForFunction(() => /could not be reached/.test(document.getElementById('board-said').textContent));
  await page.unroute('**/api/runs');
  expectLogged(/^Failed to load resource: (the server responded with a status of 503|net::ERR_CONNECTION_REFUSED)/);
  assert.equal(asked, 2, 'sent again after the busy answer');
  assert.match(await said(page), /the run was not entered; it is kept in this browser: "send again" sends it, or save it and send it with morvathelquint-board submit\.$/);
  // "save the run" gives the very replay that was sent: a whole game up to its game over.
  const download = page.waitForEvent('download');
  await page.click('#board-save');
  const kept = fs.readFileSync(await (await download).path(), 'utf8');
  // The desktop's kept-run file: the replay, its ticket and name in comment lines.
  assert.match(kept, /^morvathelquint-replay 1\n# board-ticket [0-9a-f]{32}\n# board-name Aided\nseed \d+\nsettings 00000000000000000000000008020000\n/);
  assert.equal(Number(/^ticks (\d+)$/m.exec(kept)[1]), await page.evaluate(() => window.runTicks));
  assert.equal((await board.json('api/board')).entries.length, 1, 'nothing more on the board');
  assert.equal(await page.evaluate(() => window.morvathelquint.board.unsent()), 1);
  assert.ok(await page.locator('#board-again').isVisible(), '"send again" is on the bar');

  // The next board start in this browser offers it, and "send again" enters it.
  await openBoardPage(page);
  assert.match(await said(page), /^A board run kept in this browser was not sent: "send again" sends it\.$/);
  await page.click('#board-again');
  await page.waitForFunction(() => /rank|refused|reached|take/.test(document.getElementById('board-said').textContent));
  assert.match(await said(page), /^On the board: rank \d+ with \d+ points/);
  const entries = (await board.json('api/board')).entries;
  assert.equal(entries.length, 2);
  assert.ok(entries.some((entry) => entry.name === 'Aided'));
  assert.equal(await page.evaluate(() => window.morvathelquint.board.unsent()), 0);
  assert.ok(!await page.locator('#board-again').isVisible(), 'nothing left to send');
  // The saved file is one morvathelquint-board submit sends: it names its ticket and name, and
  // the board, which holds these very bytes for the ticket, tells the same entry and adds none.
  const saved = path.join(os.tmpdir(), `morvathelquint-kept-${process.pid}.replay`);
  fs.writeFileSync(saved, kept);
  const submitted = spawnSync(Program, ['submit', board.url, saved], { encoding: 'utf8' });
  fs.rmSync(saved);
  assert.equal(submitted.status, 0, submitted.stderr);
  assert.match(submitted.stdout, /"name":"Aided"/, submitted.stdout);
  assert.equal((await board.json('api/board')).entries.length, 2);

  // A new run, then a replay link: watching ends the board run.
  await startRun(page, 'Aided');
  const link = (await board.text('/')).match(/\/play\/(#replay=[A-Za-z0-9_-]+)/)[1];
  await page.evaluate((link) => { location.hash = link; }, link);
  await page.waitForFunction(() => document.body.classList.contains('watching'));
  assert.equal(await phase(page), null);
  assert.match(await said(page), /The board run ended for the replay: nothing was sent/);
  // The player's own game next has its aids again.
  assert.equal(await page.evaluate(() => {
    window.morvathelquint.boot();
    window.morvathelquint.tick(6);
    return window.morvathelquint.rewind(1);
  }), 1, 'the aids are back');
});

test('a run faster than real time is refused, and the page tells the board\'s reason', { skip }, async () => {
  const { page } = browser;
  await openBoardPage(page);
  await startRun(page, 'Hasty');
  // The page's test clock runs as fast as the test asks, as an edited client's would.
  await page.evaluate(() => { window.runStart = -1e9; });
  await startGame(page);
  await playToGameOver(page);
  await page.waitForFunction(() => /refused/.test(document.getElementById('board-said').textContent));
  assert.match(await said(page), /^The board refused the run: the run's game time \(\d+ ms\) is more than the time since its ticket \(\d+ ms\)\. You can save it as a replay\.$/);
  assert.equal((await board.json('api/board')).entries.filter((e) => e.name === 'Hasty').length, 0);
  expectLogged(/^Failed to load resource: the server responded with a status of 422/);
});

test('a name the board would refuse is told before any ticket, a stored one is checked, and the field keeps its keys', { skip }, async () => {
  const { page } = browser;
  await page.evaluate(() => localStorage.setItem('morvathelquint:board-name', 'x'.repeat(40)));
  await openBoardPage(page);
  assert.equal(await page.inputValue('#board-name'), '', 'a stored name the board would refuse is left out');
  await page.click('#board-name');
  await page.keyboard.type('R5 2wK');
  assert.equal(await page.inputValue('#board-name'), 'R5 2wK');
  assert.deepEqual(await page.evaluate(() => window.morvathelquint.keyLog), [], 'no key reached the game');
  assert.equal(await page.evaluate(() => window.morvathelquint.travel), null);
  for (const [name, reason] of [['   ', /the name is empty/], ['a'.repeat(17), /longer than 16 characters/], ['zero\u200bwidth', /cannot be shown/]]) {
    await page.fill('#board-name', name);
    await page.click('#board-play');
    await page.waitForFunction((reason) => new RegExp(reason).test(document.getElementById('board-said').textContent), reason.source);
    assert.equal(await phase(page), null);
  }
});

test('a board run left by a reload is told at the next start as ended and not sent, and is not offered to resume', { skip }, async () => {
  const { page } = browser;
  await openBoardPage(page);
  await startRun(page, 'Leaver');
  await startGame(page);
  await pacedTicks(page, 5);
  await page.keyboard.up('Space');
  await page.keyboard.up('ArrowUp');
  await openBoardPage(page);
  assert.equal(await page.locator('#notice').innerText(), 'The board run you left was ended: nothing was sent to the board.');
  assert.equal(await page.evaluate(() => localStorage.getItem('morvathelquint:resume')), null, 'no state kept of it');
  assert.equal((await board.json('api/board')).entries.filter((e) => e.name === 'Leaver').length, 0);
  await openBoardPage(page);
  assert.doesNotMatch(await page.locator('#notice').innerText(), /board run you left/, 'told once');
});

// On the page's own clock, as a player gets it (not ?test): the network gone at the game over,
// the run kept, and "send again" on the bar enters it once the board can be reached.
test('on the page\'s own clock, a board run whose network is cut is sent again from the bar', { skip }, async () => {
  const { page } = browser;
  await page.goto(`${board.url}play/`);
  await waitReady(page);
  await page.waitForFunction(() => window.morvathelquint.board !== undefined);
  assert.equal(await page.evaluate(() => window.morvathelquint.testMode), false);
  await page.fill('#board-name', 'Cut');
  await page.click('#board-play');
  await page.waitForFunction(() => window.morvathelquint.board.phase() === 'menus');
  for (let presses = 0; await phase(page) === 'menus' && presses < 8; ++presses) {
    await page.keyboard.press('Enter');
    const from = await page.evaluate(() => window.morvathelquint.ticks);
    await page.waitForFunction((from) => window.morvathelquint.ticks >= from + 3, from);
  }
  assert.equal(await phase(page), 'playing');
  await page.route('**/api/runs', (route) => route.abort('internetdisconnected'));
  await page.keyboard.down('Space');
  await page.keyboard.down('ArrowUp');
  await page.waitForFunction(() => window.morvathelquint.board.phase() === 'sent', undefined, { timeout: 120_000 });
  await page.keyboard.up('Space');
  await page.keyboard.up('ArrowUp');
  await page.waitForFunction(() => /could not be reached/.test(document.getElementById('board-said').textContent));
  expectLogged(/^Failed to load resource: net::ERR_INTERNET_DISCONNECTED/);
  assert.equal(await page.evaluate(() => window.morvathelquint.board.unsent()), 1);
  const before = (await board.json('api/board')).entries.length;
  await page.unroute('**/api/runs');
  await page.click('#board-again');
  await page.waitForFunction(() => /^On the board|refused|take/.test(document.getElementById('board-said').textContent));
  assert.match(await said(page), /^On the board: rank \d+ with \d+ points/);
  const entries = (await board.json('api/board')).entries;
  assert.equal(entries.length, before + 1);
  assert.ok(entries.some((entry) => entry.name === 'Cut'));
  assert.equal(await page.evaluate(() => window.morvathelquint.board.unsent()), 0);
});
