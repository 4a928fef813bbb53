// The page's side of the browser port: clock, keys, touch keypad, canvas and
// local storage around the wasm device. Appended to the generated module, so
// createMachine (the module factory) is in scope.

const Width = 96, Height = 92, TickMs = 30;
const Press = 257, Repeat = 262, Release = 263;
const SettingsKey = 'morvathelquint:settings';
const PaletteKey = 'morvathelquint:palette';

// KeyboardEvent.code to the handheld's key codes. The numeric keypad is laid
// out like the handheld's, "2" at the top.
const KeyCodes = {
  Digit1: 49, Digit2: 50, Digit3: 51, Digit4: 52, Digit5: 53,
  Digit6: 54, Digit7: 55, Digit8: 56, Digit9: 57,
  Numpad7: 49, Numpad8: 50, Numpad9: 51,
  Numpad4: 52, Numpad5: 53, Numpad6: 54,
  Numpad1: 55, Numpad2: 56, Numpad3: 57,
  ArrowUp: 50, ArrowDown: 56, ArrowLeft: 52, ArrowRight: 54, Space: 53,
  Enter: 86, NumpadEnter: 86, Escape: 11, Backspace: 11, PageUp: 3, PageDown: 5,
};

const query = new URLSearchParams(location.search);
// ?test: a fixed seed (?seed=N, default 0) and a clock that only the test moves.
const testMode = query.has('test');

function storageGet(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
function storageSet(key, value) {
  try {
    if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
  } catch { /* storage refused (private mode, quota): this run's changes are lost */ }
}

function decodeBytes(text) {
  try {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch { return null; }
}
function encodeBytes(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

let machine;
try {
  machine = await createMachine();
} catch (error) {
  document.getElementById('view').textContent = 'This browser could not start the game (it needs WebAssembly).';
  throw error;
}
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const frameImage = context.createImageData(Width, Height);
const keypad = document.getElementById('keypad');
const paletteChoice = document.getElementById('palette');
const Palettes = [];
for (let i = 0; i < machine._web_palette_count(); ++i) Palettes.push(machine.UTF8ToString(machine._web_palette_name(i)));
paletteChoice.replaceChildren(...Palettes.map((name) => new Option(name, name)));

let palette = Math.max(0, Palettes.indexOf(query.get('palette') || storageGet(PaletteKey) || 'grey'));
let booted = false;
let shownPaints = 0;
let firstFrame = null;

function draw() {
  const rgba = machine._web_frame(palette);
  frameImage.data.set(machine.HEAPU8.subarray(rgba, rgba + Width * Height * 4));
  context.putImageData(frameImage, 0, 0);
  shownPaints = machine._web_paints();
  if (firstFrame === null && shownPaints > 0) {
    firstFrame = performance.now();
    performance.mark('morvathelquint-first-frame');
  }
}

function drawIfPainted() {
  if (machine._web_paints() !== shownPaints) draw();
}

// Stored settings go into the module's file system before boot, and come
// back out after the teardown that wrote them.
function boot() {
  const stored = storageGet(SettingsKey);
  const bytes = stored === null ? null : decodeBytes(stored);
  // Without stored bytes the file system keeps what it has: nothing on a first
  // start, the last teardown's file when storage refused it.
  if (bytes) {
    machine.HEAPU8.set(bytes, machine._web_transfer(bytes.length));
    machine._web_store_settings();
  }
  const seed = testMode ? Number(query.get('seed') || 0) >>> 0 : crypto.getRandomValues(new Uint32Array(1))[0];
  machine._web_boot(seed);
  booted = true;
  shownPaints = -1;
  draw();
}

function teardown() {
  if (!booted) return;
  releaseAll();
  machine._web_teardown();
  booted = false;
  const length = machine._web_load_settings();
  if (length > 0) {
    const at = machine._web_transfer_data();
    storageSet(SettingsKey, encodeBytes(machine.HEAPU8.subarray(at, at + length)));
  }
}

// In test mode, every key event the device got: [ticks so far, kind, code].
const keyLog = [];

function key(kind, code) {
  if (!booted) return;
  if (testMode) keyLog.push([Math.round(machine._web_now() / TickMs), kind, code]);
  machine._web_key(kind, code);
  drawIfPainted();
}

// Held controls by source (a KeyboardEvent.code or a touch pointer), as the
// desktop program keeps them: a code is released when the last source holding
// it lets go, and nothing stays held when focus goes.
const held = new Map();
const holders = new Map();

function press(source, code, repeat) {
  const current = held.get(source);
  if (current === code) {
    if (repeat) key(Repeat, code);
    return;
  }
  if (current !== undefined) release(source);
  held.set(source, code);
  holders.set(code, (holders.get(code) || 0) + 1);
  // A repeat of a key released when focus went away is a new press.
  key(Press, code);
}
function release(source) {
  const code = held.get(source);
  if (code === undefined) return;
  held.delete(source);
  const count = holders.get(code) - 1;
  if (count > 0) {
    holders.set(code, count);
    return;
  }
  holders.delete(code);
  key(Release, code);
}
function releaseAll() {
  for (const source of [...held.keys()]) release(source);
  for (const button of pointerKeys.values()) button.classList.remove('held');
  pointerKeys.clear();
}

window.addEventListener('keydown', (event) => {
  const code = KeyCodes[event.code];
  if (code === undefined || event.ctrlKey || event.metaKey || event.altKey) return;
  event.preventDefault();
  press(event.code, code, event.repeat);
});
window.addEventListener('keyup', (event) => {
  if (!held.has(event.code)) return;
  event.preventDefault();
  release(event.code);
});
window.addEventListener('blur', releaseAll);

// The on-screen keypad: every pointer (finger) holds at most one key, and a
// finger sliding onto another key moves to it, so a direction and fire can be
// held together.
const pointerKeys = new Map();

function keyAt(x, y) {
  const element = document.elementFromPoint(x, y);
  return element ? element.closest('#keypad button') : null;
}
function pointerOn(pointer, button) {
  const current = pointerKeys.get(pointer) || null;
  if (current === button) return;
  if (current) {
    pointerKeys.delete(pointer);
    if (![...pointerKeys.values()].includes(current)) current.classList.remove('held');
    release(pointer);
  }
  if (!button) return;
  pointerKeys.set(pointer, button);
  button.classList.add('held');
  press(pointer, Number(button.dataset.code), false);
}
keypad.addEventListener('pointerdown', (event) => {
  event.preventDefault();
  // Touch pointers are captured by the element first touched; released here
  // so that a sliding finger is seen on the key it reaches.
  if (event.target.hasPointerCapture?.(event.pointerId)) event.target.releasePointerCapture(event.pointerId);
  pointerOn(event.pointerId, keyAt(event.clientX, event.clientY));
});
window.addEventListener('pointermove', (event) => {
  if (pointerKeys.has(event.pointerId)) pointerOn(event.pointerId, keyAt(event.clientX, event.clientY));
});
for (const type of ['pointerup', 'pointercancel']) {
  window.addEventListener(type, (event) => pointerOn(event.pointerId, null));
}
keypad.addEventListener('contextmenu', (event) => event.preventDefault());

function showKeypad(on) {
  document.body.classList.toggle('touch', on);
  fit();
}
if (query.has('keypad') || matchMedia('(pointer: coarse)').matches) showKeypad(true);
window.addEventListener('touchstart', () => showKeypad(true), { once: true, passive: true });

// The largest whole number of device pixels per display pixel that fits,
// placed on whole device pixels so that no display pixel is resampled.
function fit() {
  const view = document.getElementById('view');
  const ratio = window.devicePixelRatio || 1;
  const room = [view.clientWidth * ratio, view.clientHeight * ratio];
  const scale = Math.max(1, Math.floor(Math.min(room[0] / Width, room[1] / Height)));
  const left = Math.max(0, Math.floor((room[0] - Width * scale) / 2));
  const top = Math.max(0, Math.floor((room[1] - Height * scale) / 2));
  const rect = view.getBoundingClientRect();
  // The view itself may start between device pixels.
  const offset = [Math.round(rect.left * ratio) - rect.left * ratio, Math.round(rect.top * ratio) - rect.top * ratio];
  Object.assign(canvas.style, {
    width: `${Width * scale / ratio}px`, height: `${Height * scale / ratio}px`,
    left: `${(left + offset[0]) / ratio}px`, top: `${(top + offset[1]) / ratio}px`,
  });
  canvas.dataset.scale = scale;
}
window.addEventListener('resize', fit);
// A double click (or tap) on the screen fills the whole screen with the page.
canvas.addEventListener('dblclick', () => {
  if (document.fullscreenElement) document.exitFullscreen?.();
  else document.documentElement.requestFullscreen?.().catch(() => {});
});

// The page's icon: the game's UFO in the chosen palette.
function showIcon() {
  const pixels = machine._web_icon(4, palette);
  const width = machine._web_icon_width(), height = machine._web_icon_height();
  const icon = document.createElement('canvas');
  icon.width = width;
  icon.height = height;
  const image = new ImageData(width, height);
  for (let i = 0; i < width * height; ++i) {
    const argb = machine.HEAPU32[(pixels >> 2) + i];
    image.data.set([argb >>> 16 & 255, argb >>> 8 & 255, argb & 255, argb >>> 24], 4 * i);
  }
  icon.getContext('2d').putImageData(image, 0, 0);
  document.querySelector('link[rel="icon"]').href = icon.toDataURL();
}

function choosePalette(index) {
  palette = index;
  paletteChoice.value = Palettes[index];
  storageSet(PaletteKey, Palettes[index]);
  showIcon();
  if (booted) draw();
}
paletteChoice.addEventListener('change', () => {
  choosePalette(Math.max(0, Palettes.indexOf(paletteChoice.value)));
  // Keys go back to the game, not to the list.
  paletteChoice.blur();
});

// The clock follows the page's monotonic clock while the page is visible, and
// stops while it is hidden. A long stall (a debugger, a suspended tab) counts
// as one short gap, not as a burst of game steps.
let last = 0, carry = 0, frameRequest = 0;
function frame(now) {
  frameRequest = requestAnimationFrame(frame);
  const elapsed = Math.min(now - last, 4 * TickMs) + carry;
  last = now;
  const whole = Math.floor(elapsed);
  carry = elapsed - whole;
  if (booted && whole > 0) machine._web_advance(whole);
  drawIfPainted();
}
function runClock(on) {
  cancelAnimationFrame(frameRequest);
  frameRequest = 0;
  if (!on || testMode) return;
  last = performance.now();
  carry = 0;
  frameRequest = requestAnimationFrame(frame);
}
document.addEventListener('visibilitychange', () => {
  if (document.hidden) releaseAll();
  runClock(!document.hidden);
});
window.addEventListener('pagehide', () => {
  runClock(false);
  teardown();
});
window.addEventListener('pageshow', (event) => {
  if (event.persisted && !booted) {
    boot();
    runClock(!document.hidden);
  }
});

choosePalette(palette);
fit();
boot();
document.title = machine.UTF8ToString(machine._web_title()) || document.title;
runClock(!document.hidden);

// A handle for tests and for the curious: the clock moves only by tick() and
// advance() in test mode.
window.morvathelquint = {
  testMode,
  keyLog,
  get firstFrame() { return firstFrame; },
  get paints() { return machine._web_paints(); },
  get running() { return booted && machine._web_running() !== 0; },
  palettes: Palettes,
  choosePalette: (name) => choosePalette(Math.max(0, Palettes.indexOf(name))),
  display: () => machine.HEAPU8.slice(machine._web_display(), machine._web_display() + Width * Height),
  tick(count = 1) {
    for (let i = 0; i < count && booted; ++i) machine._web_tick();
    drawIfPainted();
  },
  advance(ms) {
    if (booted) machine._web_advance(ms);
    drawIfPainted();
  },
  teardown,
  boot,
};
document.body.classList.add('ready');
