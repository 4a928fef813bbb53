// Shared pieces of the web tests: a static server on 127.0.0.1 for the built
// page, the browser engine the test runs in (MORVATHELQUINT_ENGINE: Debian's
// Chromium, or firefox-esr over WebDriver BiDi, both through playwright-core,
// or WebKitGTK through its WebDriver), canvas read-back, and the headless
// runner for the frames the page must show.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

export const Width = 96, Height = 92;
// The grey palette: value 0 darkest, in even steps.
export const Grey = [[0x00, 0x00, 0x00], [0x55, 0x55, 0x55], [0xaa, 0xaa, 0xaa], [0xff, 0xff, 0xff]];

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the web tests through ctest)`);
  return value;
};

import { launchWebKit } from './webkit.mjs';

const require = createRequire(path.join(env('MORVATHELQUINT_WEB_NPM'), 'package.json'));
const { chromium, firefox } = require('playwright-core');

export const Engine = process.env.MORVATHELQUINT_ENGINE || 'chromium';
export const Engines = ['chromium', 'firefox', 'webkit'];
if (!Engines.includes(Engine)) throw new Error(`MORVATHELQUINT_ENGINE: no engine ${Engine}`);
// What an engine's driver cannot do, and why: a test that needs it skips with the reason.
const Cdp = 'the test drives Chromium\'s DevTools protocol (touch input, focus emulation)';
const Kill = 'the test starts Chromium by hand on a kept profile and kills its processes';
const Lacks = {
  chromium: {},
  firefox: {
    NumpadEnter: 'playwright-core\'s WebDriver BiDi keyboard has no NumpadEnter (and sends Enter with the keypad\'s code)',
    cdp: Cdp, kill: Kill,
    offline: 'playwright-core cannot cut firefox\'s network over WebDriver BiDi',
    download: 'playwright-core hears of no download from firefox over WebDriver BiDi',
    clipboard: 'firefox over WebDriver BiDi grants no clipboard-read permission',
  },
  webkit: {
    NumpadEnter: 'WebKitWebDriver sends the keypad\'s Enter with the code Enter',
    repeat: 'WebKitWebDriver sends nothing for a key pressed again while it is held',
    cdp: Cdp, kill: Kill,
    offline: 'WebDriver cannot cut the network',
    download: 'WebDriver hears of no download',
    clipboard: 'WebDriver grants no clipboard permission',
    filechooser: 'WebDriver hears of no file chooser',
    init: 'WebDriver runs no script before the page\'s own',
    tabs: 'WebKitWebDriver opens new tabs hidden, where the page pauses',
    refocus: 'a WebKitGTK window resized under Xvfb loses the focus for good, and the page pauses',
  },
};
// The reason the engine cannot do the first of the things named that it cannot, or false.
export const lacks = (...whats) => whats.map((what) => Lacks[Engine][what]).find(Boolean) || false;

const Types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// Serves the site folder; /clear-storage, a page that empties this origin's
// storage (a first start); and /elsewhere, another page of the site.
// missing: names the server answers 404 for, as a site without them would.
// cacheable: the page may be kept in the back-forward cache, which every
// engine refuses a page sent as no-store.
export async function serve(site = env('MORVATHELQUINT_WEB_SITE'), { missing = [], cacheable = false } = {}) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname;
    if (missing.includes(name.slice(1))) {
      response.writeHead(404);
      response.end();
      return;
    }
    if (name === '/clear-storage') {
      response.writeHead(200, { 'content-type': Types['.html'] });
      response.end('<!doctype html><link rel="icon" href="data:,"><script>localStorage.clear();'
        + 'indexedDB.deleteDatabase("morvathelquint").onsuccess = () => { window.cleared = true; };</script>');
      return;
    }
    if (name === '/elsewhere') {
      response.writeHead(200, { 'content-type': Types['.html'] });
      response.end('<!doctype html><link rel="icon" href="data:,"><title>Elsewhere</title><p>Another page of the site.</p>');
      return;
    }
    const file = path.join(site, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(site)) {
      response.writeHead(403);
      response.end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'content-type': Types[path.extname(file)] || 'application/octet-stream',
        'cache-control': cacheable ? 'no-cache' : 'no-store' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

// The engine's browser, headless (WebKit under a virtual X server), with a
// new empty profile: { page, context, errors, close }. context is
// playwright-core's, null in WebKit.
// engine: another engine than the test's.
export async function launch(options = {}, engine = Engine) {
  if (engine === 'webkit') return launchWebKit(options);
  if (engine === 'firefox') return launchFirefox(options);
  return launchChromium(options);
}
// playwright-core's persistent context on a new profile folder, started by
// start(profile), as launch() gives it. The page's errors are heard here; in
// WebKit the page collects its own.
async function persistent(name, start) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `morvathelquint-${name}-`));
  const context = await start(profile);
  const page = context.pages()[0] || await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  return {
    context, page, errors,
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Debian's firefox-esr over WebDriver BiDi; it keeps its back-forward cache.
const launchFirefox = ({ viewport = { width: 800, height: 600 }, backForwardCache, ...options } = {}) => persistent('firefox',
  (profile) => firefox.launchPersistentContext(profile, {
    channel: 'moz-firefox', executablePath: env('MORVATHELQUINT_FIREFOX'), headless: true, viewport, ...options,
  }));

// Debian's Chromium. backForwardCache: keep Chromium's back-forward cache,
// which playwright-core turns off.
function launchChromium({ backForwardCache = false, ...options } = {}) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return persistent('chromium', (profile) => chromium.launchPersistentContext(profile, {
    executablePath: env('MORVATHELQUINT_CHROMIUM'), headless: true, args,
    viewport: { width: 800, height: 600 }, ...options,
    ...(backForwardCache ? { ignoreDefaultArgs: ['--disable-back-forward-cache'] } : {}),
  }));
}

// Runs body({ page, context, url }) on a first start (empty local storage) of
// the page, served and shown afresh, by default in test mode; then checks that
// the page reported no error.
// init: a script run in every page before the page's own.
export async function onFirstStart(body, { query = '', testMode = true, missing = [], cacheable = false, init = null, ...options } = {}) {
  const server = await serve(undefined, { missing, cacheable });
  const browser = await launch(options);
  try {
    if (init) await browser.context.addInitScript(init);
    await clearStorage(browser.page, server.url);
    if (testMode) await open(browser.page, server.url, query);
    else await browser.page.goto(server.url);
    await body({ ...browser, url: server.url });
    if (browser.page.takeErrors) browser.errors.push(...await browser.page.takeErrors());
    assert.deepEqual(browser.errors, []);
  } finally {
    await browser.close();
    await server.close();
  }
}

// Empties the origin's storage: a first start.
export async function clearStorage(page, url) {
  await page.goto(`${url}clear-storage`);
  await page.waitForFunction(() => window.cleared === true);
}

// The page's stored values (IndexedDB "morvathelquint", store "files"): the
// settings file as bytes, or what else is stored under the name.
export async function storedValue(page, name = 'settings') {
  const value = await page.evaluate((name) => new Promise((resolve, reject) => {
    const request = indexedDB.open('morvathelquint', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const get = request.result.transaction('files').objectStore('files').get(name);
      get.onsuccess = () => {
        request.result.close();
        const v = get.result;
        resolve(v instanceof Uint8Array ? { bytes: [...v] } : { other: v === undefined ? null : v });
      };
    };
  }), name);
  return value.bytes ? Uint8Array.from(value.bytes) : value.other;
}
// The settings file the next start will find: IndexedDB's, or local
// storage's copy when that is the newer save (a page going away writes there).
export async function storedSettings(page) {
  const [bytes, serial] = [await storedValue(page), await storedValue(page, 'serial')];
  const [text, textSerial] = await page.evaluate(() => [localStorage.getItem('morvathelquint:settings'),
    Number(localStorage.getItem('morvathelquint:serial')) || 0]);
  if (text !== null && (bytes === null || textSerial > (serial || 0))) return Uint8Array.from(Buffer.from(text, 'base64'));
  return bytes;
}
// Stores a value under the name, before the page opens: bytes (an array of
// numbers, or { random: N } for N random bytes) or anything else.
export async function storeValue(page, value, name = 'settings') {
  await page.evaluate(({ name, value }) => new Promise((resolve, reject) => {
    const request = indexedDB.open('morvathelquint', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      let stored = value;
      if (Array.isArray(value)) stored = Uint8Array.from(value);
      if (value && value.random !== undefined) {
        stored = new Uint8Array(value.random);
        // At most 65536 bytes a call.
        for (let at = 0; at < stored.length; at += 65536) crypto.getRandomValues(stored.subarray(at, at + 65536));
      }
      const transaction = request.result.transaction('files', 'readwrite');
      transaction.objectStore('files').put(stored, name);
      transaction.oncomplete = () => { request.result.close(); resolve(); };
    };
  }), { name, value });
}

// Opens the page in test mode (fixed seed, clock moved only by the test) and
// waits until it has booted.
export async function open(page, url, query = '') {
  await page.goto(`${url}?test${query}`);
  await waitReady(page);
}
export async function waitReady(page) {
  await page.waitForFunction(() => window.morvathelquint && document.body.classList.contains('ready'));
  if (page.collectErrors) await page.collectErrors();
}
// The document reloaded, and the one before in the history shown again:
// through the page's own script, since playwright-core's reload() and goBack()
// hang in Firefox over BiDi, and through WebKitWebDriver's own commands. Each
// resolves once the new document (or the one shown again) has taken over.
export async function reload(page) {
  await leave(page, 'reload');
}
export async function back(page) {
  await leave(page, 'back');
}
async function leave(page, how) {
  if (Engine === 'webkit') return how === 'back' ? page.goBack() : page.reload();
  // A document shown again from the back-forward cache keeps its globals: its pageshow clears the mark.
  await page.evaluate((how) => {
    window.leaving = true;
    addEventListener('pageshow', () => { window.leaving = false; }, { once: true });
    setTimeout(() => (how === 'back' ? history.back() : location.reload()));
  }, how);
  await page.waitForFunction(() => document.readyState === 'complete' && !window.leaving);
}

// The canvas as display values, read back through the palette given (pixels
// of another colour come back as 9), one character per pixel.
export async function canvasLevels(page, palette = Grey) {
  return page.evaluate((palette) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let out = '';
    for (let i = 0; i < data.length; i += 4) {
      const level = palette.findIndex((c) => c[0] === data[i] && c[1] === data[i + 1] && c[2] === data[i + 2]);
      out += level < 0 || data[i + 3] !== 255 ? '9' : String(level);
    }
    return out;
  }, palette);
}

// Advances n ticks in the page and returns the canvas after each of them.
export async function tickFrames(page, n, palette = Grey) {
  return page.evaluate(({ n, palette }) => {
    const canvas = document.getElementById('screen');
    const context = canvas.getContext('2d');
    const frames = [];
    for (let t = 0; t < n; ++t) {
      window.morvathelquint.tick();
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let out = '';
      for (let i = 0; i < data.length; i += 4) {
        const level = palette.findIndex((c) => c[0] === data[i] && c[1] === data[i + 1] && c[2] === data[i + 2]);
        out += level < 0 || data[i + 3] !== 255 ? '9' : String(level);
      }
      frames.push(out);
    }
    return frames;
  }, { n, palette });
}

// A key script: events [tick, kind, code], each delivered after that many
// ticks. The cursor codes 3 and 5 go by their names, which no reader can take
// for the digit keys.
const CodeNames = { 3: 'up', 5: 'down' };
export function scriptText(events) {
  return events.map(([tick, kind, code]) => `${tick} ${kind} ${CodeNames[code] || code}`).join('\n') + '\n';
}

// Runs the headless runner on the same events and returns the display after
// every tick (as strings of digits, like canvasLevels) and the settings file
// it left. settings: the bytes of a settings file to start from, or null.
// loadState: the bytes of a snapshot to start from instead of the boot.
export function headless(events, ticks, settings = null, { loadState = null } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-web-'));
  try {
    const script = path.join(folder, 'keys.txt');
    const settingsPath = path.join(folder, 'settings');
    const raw = path.join(folder, 'frames.raw');
    fs.writeFileSync(script, scriptText(events));
    if (settings) fs.writeFileSync(settingsPath, settings);
    const args = ['--ticks', String(ticks), '--keys', script, '--settings', settingsPath, '--raw', raw, '--every-tick'];
    if (loadState) {
      fs.writeFileSync(path.join(folder, 'state'), loadState);
      args.push('--load-state', path.join(folder, 'state'));
    }
    const result = spawnSync(env('MORVATHELQUINT_HEADLESS'), args, { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`headless runner failed: ${result.stderr}`);
    const bytes = fs.readFileSync(raw);
    const frames = [];
    for (let t = 0; t < ticks; ++t) {
      const frame = bytes.subarray(t * Width * Height, (t + 1) * Width * Height);
      frames.push(Array.from(frame, (v) => String(Math.min(v, 3))).join(''));
    }
    return { frames, settings: fs.existsSync(settingsPath) ? fs.readFileSync(settingsPath) : null };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// Runs the headless runner on a replay; returns the display after every tick
// and the settings file it left.
export function headlessReplay(text) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'morvathelquint-web-'));
  try {
    const replay = path.join(folder, 'run.replay');
    const settingsPath = path.join(folder, 'settings');
    const raw = path.join(folder, 'frames.raw');
    fs.writeFileSync(replay, text);
    const result = spawnSync(env('MORVATHELQUINT_HEADLESS'),
      ['--replay', replay, '--settings', settingsPath, '--raw', raw, '--every-tick'], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`headless runner failed: ${result.stderr}`);
    const bytes = fs.readFileSync(raw);
    const frames = [];
    for (let at = 0; at < bytes.length; at += Width * Height) {
      frames.push(Array.from(bytes.subarray(at, at + Width * Height), (v) => String(Math.min(v, 3))).join(''));
    }
    return { frames, settings: fs.existsSync(settingsPath) ? fs.readFileSync(settingsPath) : null };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// A recorded run of the replay suite, as text.
export const suiteReplay = (name) => fs.readFileSync(new URL(`../replays/runs/${name}.replay`, import.meta.url), 'utf8');

// Debian's Chromium started by hand on a profile folder, so that a test can
// kill its process outright; connected to through its debugging port.
export async function startChromium(profile) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // A process group of its own: the kill takes its helper processes too.
  const child = spawn(env('MORVATHELQUINT_CHROMIUM'), args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const endpoint = await new Promise((resolve, reject) => {
    let seen = '';
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      const found = /DevTools listening on (ws:\S+)/.exec(seen);
      if (found) resolve(found[1]);
    });
    child.on('exit', () => reject(new Error(`chromium ended before listening: ${seen}`)));
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  const page = context.pages()[0] || await context.newPage();
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    browser, context, page,
    kill: async () => {
      process.kill(-child.pid, 'SIGKILL');
      await exited;
      child.stderr.destroy();
    },
  };
}

// Where two frames first differ, for failure messages.
export function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return `pixel (${i % Width}, ${Math.floor(i / Width)}): page ${a[i]}, runner ${b[i]}`;
  }
  return 'none';
}

// The keyboard as the desktop program maps it (KeyboardEvent.code to key code).
export const KeyCodes = {
  Digit1: 49, Digit2: 50, Digit3: 51, Digit4: 52, Digit5: 53, Digit6: 54, Digit7: 55, Digit8: 56, Digit9: 57,
  Numpad7: 49, Numpad8: 50, Numpad9: 51, Numpad4: 52, Numpad5: 53, Numpad6: 54, Numpad1: 55, Numpad2: 56, Numpad3: 57,
  ArrowUp: 50, ArrowDown: 56, ArrowLeft: 52, ArrowRight: 54, Space: 53,
  KeyW: 50, KeyS: 56, KeyA: 52, KeyD: 54, KeyZ: 53,
  Enter: 86, NumpadEnter: 86, Escape: 11, Backspace: 11, PageUp: 3, PageDown: 5,
};
export const Press = 257, Repeat = 262, Release = 263;
export const IntroTicks = 119;

// The key events the runner gets for physical key actions [tick, 'down'|'up', code]:
// a held key pressed again is a repeat; a code goes up when its last key does.
export function keyEvents(actions) {
  const held = new Set();
  const holders = new Map();
  const events = [];
  for (const [tick, action, key] of actions) {
    const code = KeyCodes[key];
    if (action === 'down') {
      if (held.has(key)) {
        events.push([tick, Repeat, code]);
        continue;
      }
      held.add(key);
      holders.set(code, (holders.get(code) || 0) + 1);
      events.push([tick, Press, code]);
    } else if (held.delete(key)) {
      holders.set(code, holders.get(code) - 1);
      if (holders.get(code) === 0) events.push([tick, Release, code]);
    }
  }
  return events;
}

// Plays the actions into the page with real key events, a tick at a time, and
// returns the canvas after every tick.
export async function playKeys(page, actions, ticks) {
  const frames = [];
  let next = 0;
  for (let t = 0; t < ticks;) {
    while (next < actions.length && actions[next][0] === t) {
      const [, action, key] = actions[next++];
      if (action === 'down') await page.keyboard.down(key); else await page.keyboard.up(key);
    }
    // Ticks with no key between them go in one batch.
    const until = next < actions.length ? actions[next][0] : ticks;
    frames.push(...await tickFrames(page, until - t));
    t = until;
  }
  return frames;
}

// Fails at the first tick whose canvas is not the runner's display.
export function assertSameFrames(page, runner, what) {
  assert.equal(page.length, runner.length);
  for (let t = 0; t < runner.length; ++t) {
    assert.ok(!page[t].includes('9'), `${what}: tick ${t + 1} shows a colour outside the palette`);
    if (page[t] !== runner[t]) assert.fail(`${what}: tick ${t + 1} differs, first at ${firstDifference(page[t], runner[t])}`);
  }
}

// How many different pictures a run of frames holds.
export const distinctFrames = (frames) => new Set(frames).size;
// Bytes from local storage's base64 text.
export const decode = (text) => Uint8Array.from(Buffer.from(text, 'base64'));
