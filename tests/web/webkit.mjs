// Debian's WebKitGTK for the web tests: its MiniBrowser driven through
// WebKitWebDriver (plain WebDriver over HTTP with node's fetch), under a
// virtual X server of its own. It offers the part of playwright-core's page
// that the page tests use, so that one set of tests runs in every engine.
// WebKitWebDriver reports no console messages: errors are collected by the
// page itself, from a listener put in every document the tests wait for.
import { spawn } from 'node:child_process';
import net from 'node:net';

const Driver = 'WebKitWebDriver';
// A call the page does not answer in this long has hung: the test fails with
// the call's name rather than at ctest's timeout.
const ScriptTimeout = 20_000;

// WebDriver's key values for the keys the tests press (KeyboardEvent.code).
const KeyValues = {
  Tab: '\uE004', Enter: '\uE006', NumpadEnter: '\uE007', Escape: '\uE00C', Backspace: '\uE003', Space: '\uE00D',
  PageUp: '\uE00E', PageDown: '\uE00F', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036', F7: '\uE037', F8: '\uE038',
  F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C', Shift: '\uE008',
};
for (let d = 0; d <= 9; ++d) {
  KeyValues[`Digit${d}`] = String(d);
  KeyValues[`Numpad${d}`] = String.fromCharCode(0xE01A + d);
}
const keyValue = (key) => {
  if (KeyValues[key]) return KeyValues[key];
  if (/^Key[A-Z]$/.test(key)) return key[3].toLowerCase();
  if (key.length === 1) return key;
  throw new Error(`the WebKit driver has no key value for ${key}`);
};

const freePort = () => new Promise((resolve, reject) => {
  const server = net.createServer();
  server.on('error', reject);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => resolve(port));
  });
});

// A virtual X server on a free display: Xvfb writes the number it took to fd 3.
function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    child.stdio[3].on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('\n')) resolve({ display: `:${seen.trim()}`, child });
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it took a display`)));
  });
}

// Collects the document's errors (uncaught, unhandled rejections, console.error) in window.__errors.
function collectErrors() {
  if (window.__errors) return;
  window.__errors = [];
  addEventListener('error', (event) => window.__errors.push(event.message || String(event.error)));
  addEventListener('unhandledrejection', (event) => window.__errors.push(String(event.reason && event.reason.message || event.reason)));
  const error = console.error.bind(console);
  console.error = (...args) => {
    window.__errors.push(args.map(String).join(' '));
    error(...args);
  };
}

// The function (called with the call's argument) or expression given, in the
// page; resolves with { value } or { error }.
const callScript = (fn) => {
  const body = typeof fn === 'function' ? `(${fn})(arguments[0])` : `(${fn})`;
  return `const done = arguments[arguments.length - 1];
    Promise.resolve().then(() => ${body}).then((value) => done({ value: value === undefined ? null : value }),
      (error) => done({ error: String(error && error.message || error) }));`;
};

// viewport: the window's size (the browser's bars take a little of it):
// resizing the window later loses it the focus.
export async function launchWebKit({ viewport = { width: 800, height: 600 } } = {}) {
  const x = await startXvfb();
  // The driver takes a port number only: one found free may be taken before the driver
  // binds it (the driver then ends), and another is tried.
  let driver, driverLog = '', base, ended;
  const startDriver = async () => {
    const port = await freePort();
    driver = spawn(Driver, [`--port=${port}`, '--host=127.0.0.1'],
      { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, DISPLAY: x.display } });
    driver.stderr.on('data', (chunk) => { driverLog = (driverLog + chunk).slice(-4000); });
    ended = new Promise((resolve) => driver.on('exit', () => resolve(true)));
    base = `http://127.0.0.1:${port}`;
  };
  await startDriver();
  const request = async (method, path, body) => {
    const response = await fetch(`${base}${path}`, {
      method, headers: { 'content-type': 'application/json; charset=utf-8' }, body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      const error = new Error(`WebKitWebDriver ${method} ${path}: ${answer.value && answer.value.error}: ${answer.value && answer.value.message}`);
      error.code = answer.value && answer.value.error;
      throw error;
    }
    return answer.value;
  };
  const stop = async () => {
    driver.kill('SIGTERM');
    x.child.kill('SIGTERM');
  };
  let session;
  try {
    // Asked until it answers: a busy machine can take seconds to start it.
    for (let starts = 1, given = Date.now(); ;) {
      try {
        await request('GET', '/status');
        break;
      } catch (error) {
        if (await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve(false), 50))])) {
          if (starts++ === 5) throw new Error(`WebKitWebDriver ended five times: ${driverLog}`);
          await startDriver();
        } else if (Date.now() - given > 60e3) {
          throw new Error(`WebKitWebDriver does not answer: ${driverLog}`);
        }
      }
    }
    session = (await request('POST', '/session', { capabilities: { alwaysMatch: {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: process.env.MORVATHELQUINT_MINIBROWSER, args: ['--automation'] },
    } } })).sessionId;
  } catch (error) {
    await stop();
    throw error;
  }
  const at = (path) => `/session/${session}${path}`;
  await request('POST', at('/timeouts'), { script: ScriptTimeout, pageLoad: ScriptTimeout });
  await request('POST', at('/window/rect'), { width: viewport.width, height: viewport.height });

  // The driver says "Could not parse script result" when the browser answered the call with no
  // result at all, never for a value (the browser clones undefined and NaN to null and any object to
  // a plain one, and a document left under the call is an error of its own): its web process went
  // away under the call. The error says so, with whether the page answers still and the driver's log.
  const lostPage = async (error) => {
    let after;
    try {
      after = `the page answers again, at ${await request('GET', at('/url'))}`;
    } catch (again) {
      after = `the page is gone (${again.message})`;
    }
    error.message += `: the browser gave the script no result, as when the page's web process ends under it; ${after}.`
      + ` WebKitWebDriver's log: ${driverLog.trim() || 'empty'}`;
    return error;
  };
  const evaluate = async (fn, arg) => {
    let answer;
    try {
      answer = await request('POST', at('/execute/async'), { script: callScript(fn), args: [arg === undefined ? null : arg] });
    } catch (error) {
      throw /Could not parse script result/.test(error.message) ? await lostPage(error) : error;
    }
    if (answer && answer.error !== undefined) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  };
  const keys = (actions) => request('POST', at('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
  const dialogHandlers = [];
  // A prompt the page opened goes to the handlers, as playwright-core's dialog.
  const answerDialogs = async () => {
    let message;
    try {
      message = await request('GET', at('/alert/text'));
    } catch (error) {
      if (error.code === 'no such alert') return;
      throw error;
    }
    const dialog = { message: () => message, accept: () => request('POST', at('/alert/accept'), {}), dismiss: () => request('POST', at('/alert/dismiss'), {}) };
    if (dialogHandlers.length === 0) await dialog.dismiss();
    for (const handler of dialogHandlers) await handler(dialog);
  };
  const element = async (selector) => {
    const found = await request('POST', at('/element'), { using: 'css selector', value: selector });
    return Object.values(found)[0];
  };
  const locator = (selector) => ({
    isVisible: () => evaluate((selector) => {
      const node = document.querySelector(selector);
      return Boolean(node && node.getClientRects().length > 0 && getComputedStyle(node).visibility !== 'hidden');
    }, selector),
    inputValue: () => evaluate((selector) => document.querySelector(selector).value, selector),
    innerText: () => evaluate((selector) => document.querySelector(selector).innerText, selector),
    getAttribute: (name) => evaluate(([selector, name]) => document.querySelector(selector).getAttribute(name), [selector, name]),
    boundingBox: () => evaluate((selector) => {
      const node = document.querySelector(selector);
      if (!node || node.getClientRects().length === 0) return null;
      const box = node.getBoundingClientRect();
      return { x: box.x, y: box.y, width: box.width, height: box.height };
    }, selector),
    async click() {
      await request('POST', at(`/element/${await element(selector)}/click`), {});
      await answerDialogs();
    },
    // PNG bytes of the element as shown: cut from the viewport's capture,
    // since WebKitWebDriver's element capture lies a box's offset too low.
    async screenshot() {
      const whole = await request('GET', at('/screenshot'));
      const cut = await evaluate(async ({ whole, selector }) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        const blob = await (await fetch(`data:image/png;base64,${whole}`)).blob();
        const bitmap = await createImageBitmap(blob, Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        canvas.getContext('2d').drawImage(bitmap, 0, 0);
        const bytes = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
        let binary = '';
        for (const b of bytes) binary += String.fromCharCode(b);
        return btoa(binary);
      }, { whole, selector });
      return Buffer.from(cut, 'base64');
    },
  });
  const page = {
    async goto(url) {
      await request('POST', at('/url'), { url });
    },
    // The driver's own, which answer once the document is shown: a script
    // call under way as its document goes away is never answered.
    goBack: () => request('POST', at('/back'), {}),
    reload: () => request('POST', at('/refresh'), {}),
    evaluate,
    // Polls until fn(arg) is truthy; a document going away in between is waited through.
    async waitForFunction(fn, arg, { timeout = 30_000 } = {}) {
      const until = Date.now() + timeout;
      for (;;) {
        try {
          const value = await evaluate(fn, arg);
          if (value) return value;
        } catch (error) {
          if (Date.now() > until) throw error;
        }
        if (Date.now() > until) throw new Error(`waitForFunction: timed out after ${timeout} ms: ${fn}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    keyboard: {
      down: (key) => keys([{ type: 'keyDown', value: keyValue(key) }]),
      up: (key) => keys([{ type: 'keyUp', value: keyValue(key) }]),
      press: (key) => keys([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]),
    },
    locator: (selector) => locator(selector),
    click: (selector) => locator(selector).click(),
    // The option is clicked, as a player picks it.
    selectOption: (selector, value) => locator(`${selector} option[value="${value}"]`).click(),
    // Only 'dialog': prompts are looked for after each click.
    on(event, handler) {
      if (event !== 'dialog') throw new Error(`the WebKit driver reports no ${event} events`);
      dialogHandlers.push(handler);
    },
    // The window resized so that the page's viewport has the size given
    // (the browser's own bars take the rest).
    async setViewportSize({ width, height }) {
      for (let tries = 0; tries < 3; ++tries) {
        const inner = await evaluate(() => [innerWidth, innerHeight]);
        if (inner[0] === width && inner[1] === height) return;
        const rect = await request('GET', at('/window/rect'));
        await request('POST', at('/window/rect'), { width: rect.width + width - inner[0], height: rect.height + height - inner[1] });
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      throw new Error(`the WebKit window does not give a ${width} x ${height} viewport`);
    },
    waitForTimeout: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    request: {
      async get(url) {
        const response = await fetch(url);
        const body = Buffer.from(await response.arrayBuffer());
        return { status: () => response.status, ok: () => response.ok, body: async () => body, json: async () => JSON.parse(body) };
      },
    },
    // The errors this document collected so far, taken out of it.
    async takeErrors() {
      try {
        return await evaluate(() => (window.__errors || []).splice(0));
      } catch {
        return [];
      }
    },
    collectErrors: () => evaluate(collectErrors),
  };
  return {
    page, context: null, errors: [],
    close: async () => {
      try {
        await request('DELETE', at(''));
      } finally {
        await stop();
      }
    },
  };
}
