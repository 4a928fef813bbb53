// The page around the wasm device: clock, pause, keys, gamepads, touch keypad,
// canvas, storage and replays. Bundled into morvathelquint.js.
import { Keyboard, Pad, keyCodes, keyPart, makeGamepads, makeHolder } from './keys.js';
import { makeExtras } from './extras.js';
import { makeKeypad } from './keypad.js';
import { makePersistence, makeWakeLock } from './lasting.js';
import { LoadError, loadMachine } from './machine.js';
import { makeReplays } from './replays.js';
import { makeResume } from './resume.js';
import { makeStore, openStore, storageGet, storageSet } from './storage.js';

const Width = 96, Height = 92;
const PaletteKey = 'morvathelquint:palette';

const query = new URLSearchParams(location.search);
// ?test, for a test driver only: a fixed seed (?seed=N, default 0) and a
// clock that only the driver moves. A player who types it gets the game.
const testMode = query.has('test') && navigator.webdriver === true;
const $ = (id) => document.getElementById(id);
const view = $('view');

// A notice stays long enough to be read, then goes: four seconds and a little
// more for a long one; a question stays until it is answered.
let noticeTimer = 0;
function notice(text, stay = false) {
  const line = $('notice');
  line.textContent = text;
  line.hidden = !text;
  clearTimeout(noticeTimer);
  if (text && !stay) noticeTimer = setTimeout(() => notice(''), Math.min(10000, 4000 + 40 * text.length));
}

performance.mark('morvathelquint-script');
let machine;
// IndexedDB is opened while the module loads.
const store = makeStore(openStore());
try {
  machine = await loadMachine(new URL('morvathelquint.wasm', import.meta.url));
  performance.mark('morvathelquint-module');
} catch (error) {
  view.textContent = error instanceof LoadError ? error.message : `The game could not start: ${error.message}`;
  view.classList.add('failed');
  throw error;
}

// The stored settings, read once: later boots keep the file the module has.
// The game boots at once from local storage's copy (none on a first visit);
// IndexedDB's answer comes later.
const copy = store.local();
let stored = copy.value;
// A slot's picture over the display (F6, F7) until the next key.
let slotPicture = null;
const extras = makeExtras({
  machine, store, notice, redraw: () => redraw(),
  cyclePalette: () => choosePalette((palette + 1) % Palettes.length),
  picture: () => context.getImageData(0, 0, Width, Height).data,
  show: (rgba) => redraw(slotPicture = rgba),
});

const canvas = $('screen');
const context = canvas.getContext('2d');
const frameImage = context.createImageData(Width, Height);
const paletteChoice = $('palette');
const Palettes = [];
for (let i = 0; i < machine.web_palette_count(); ++i) Palettes.push(machine.text(machine.web_palette_name(i)));
paletteChoice.replaceChildren(...Palettes.map((name) => new Option(name, name)));

let palette = Math.max(0, Palettes.indexOf(query.get('palette') || storageGet(PaletteKey) || 'grey'));
let booted = false;
let shownPaints = 0;
let firstFrame = null;
// What the game owes the settings file goes to storage (a save queued while
// one is asked for finds nothing more to write).
function save() {
  store.save(machine);
  if (machine.web_has_hiscore()) persistence.hiscoreStored();
}

// With ?latency, for bench/latency: [what, ms] for each game key's event
// ('key'), each picture drawn that differs from the one before ('draw') and the
// animation frame after it, the one that shows it ('shown').
const latency = query.has('latency') ? [] : null;
const latencyShown = new Uint8Array(Width * Height);
function noteDrawn() {
  const display = machine.bytes(machine.web_display(), Width * Height);
  if (display.every((v, i) => v === latencyShown[i])) return;
  latencyShown.set(display);
  latency.push(['draw', performance.now()]);
  requestAnimationFrame((time) => latency.push(['shown', time]));
}

function draw() {
  frameImage.data.set(slotPicture ?? machine.bytes(machine.web_frame(palette, extras.filter()), Width * Height * 4));
  context.putImageData(frameImage, 0, 0);
  if (latency) noteDrawn();
  shownPaints = machine.web_paints();
  if (firstFrame === null && shownPaints > 0) {
    firstFrame = performance.now();
    performance.mark('morvathelquint-first-frame');
  }
}

// After every call that runs the game: the new picture, and a settings file
// the game has just saved goes to storage at once.
function settle() {
  // A watched replay has ended and the player pressed a key: their own game.
  if (machine.web_watching() === 3) {
    boot();
    return;
  }
  if (machine.web_watching() !== 0) leftGame.withdraw();
  // Before the first paint the display holds the handheld's power-on white, a flash the player need not see.
  if (machine.web_paints() !== shownPaints && machine.web_paints() > 0) draw();
  if (machine.web_settings_wanted()) save();
  document.body.classList.toggle('title', machine.web_on_title() !== 0);
  awake();
  board?.settled();
}

// The player's own game, or with start a board run's (start boots the module
// and returns what went wrong, or '').
function boot(start = null) {
  if (!start) board?.end();
  leftGame.withdraw();
  notice(store.load(machine, stored));
  stored = undefined;
  const seed = testMode ? Number(query.get('seed') || 0) >>> 0 : crypto.getRandomValues(new Uint32Array(1))[0];
  const problem = start ? start() : machine.web_boot(seed);
  if (problem) return problem;
  began(false);
  return '';
}
// Every run the module makes (the player's game, a board run's, a watched
// replay) starts still, on a device of its own: the page takes it on here,
// its clock going from the new device's time.
function began(watching) {
  document.body.classList.toggle('watching', watching);
  booted = true;
  shownPaints = -1;
  settle();
  runClock();
}

// What the game owes the settings file goes to storage at once (a watched
// replay's owes it nothing), then the view is torn down.
function teardown() {
  if (!booted) return;
  releaseAll();
  store.saveNow(machine);
  machine.web_teardown();
  booted = false;
}

// Straight to the game, for tests that play a recorded run.
function send(kind, code) {
  if (!booted) return;
  machine.web_key(kind, code);
  settle();
}
const persistence = makePersistence($('store-kind'));
const keepAwake = makeWakeLock();
// The screen stays awake while a game is played (or watched) and not paused or hidden: not at the game over.
const awake = () => keepAwake(booted && !paused && !document.hidden && machine.web_in_game() !== 0);
const codes = keyCodes(machine);
const holder = makeHolder(machine, settle);
const keypad = makeKeypad($('keypad'), holder, codes, (name) => {
  if (name !== 'pause') return pauseFirst(codes.code(name), false, true);
  paused ? resume() : pause('key');
  return true;
});
// A pad's shoulders hold rewind and fast-forward as on the desktop, its north
// button slow motion; its back buttons pause a game first, and while paused
// any other button resumes (only back then goes on to the game).
const PadHolds = [['rewind', Pad.LeftShoulder], ['fast', Pad.RightShoulder], ['slow', Pad.North]];
const padHeld = new Map();
const pollGamepads = makeGamepads(holder, (group, pressed, buttons) => {
  // Only a change is told, so a refusal's notice comes once a press.
  let travel = false;
  for (const [kind, button] of PadHolds) {
    const down = (buttons & button) !== 0, key = `${group}:${button}`;
    if (down !== (padHeld.get(key) ?? false)) travel = extras.hold(kind, group, 100 + Math.log2(button), down) || travel;
    padHeld.set(key, down);
  }
  if (travel && paused) runClock();
  if (pressed & Pad.Start && leftGame.answer(codes.code('select'), codes)) return Pad.Start;
  const backs = pressed & (Pad.East | Pad.Back);
  if (backs) return pauseFirst(codes.back, false, true) ? backs : 0;
  if (paused && pressed & ~(Pad.LeftShoulder | Pad.RightShoulder | Pad.North)) {
    pauseFirst(0, false, true);
    return pressed;
  }
  return 0;
});
function releaseAll() {
  holder.releaseAll();
  keypad.forget();
}

// The game's time starts at its boot: the game boots as soon as the module and
// its settings are here, and the rest of the page is set up within its first
// tick, not before it.
let paused = null;  // why the game is paused (see pause below), or null
let frameRequest = 0;
const replays = makeReplays({ machine, notice, releaseAll, boot: () => boot(), began });
const leftGame = makeResume({
  machine, store, notice, redraw: () => redraw(), pause: () => pause('key'),
  running: () => booted, inGameHere: () => !replays.watching() && machine.web_in_game() !== 0,
  boardRun: () => ['menus', 'playing'].includes(board?.phase()),
});
// The hiscore board's client where a board serves the page (see below): not
// yet known, null without a board.
let board;
paletteChoice.value = Palettes[palette];
storageSet(PaletteKey, Palettes[palette]);
boot();

// Pause: by the player (P, or Escape in a game), or while the page has no
// focus or is hidden. The clock stops; a key, a tap or the focus coming back
// resumes.
function pause(why) {
  if (paused) return;
  paused = why;
  releaseAll();
  extras.stop();
  padHeld.clear();
  document.body.classList.add('paused');
  runClock();
  awake();
}
function resume() {
  if (!paused || document.hidden) return;
  paused = null;
  document.body.classList.remove('paused');
  runClock();
  awake();
}
// Before a key goes to the game: a paused game resumes, and only back goes on
// (a second back leaves the game); in a game, a back that pausesFirst pauses
// instead. True when the key was taken here.
function pauseFirst(code, repeat, backPauses) {
  if (!repeat && leftGame.answer(code, codes)) return true;
  if (paused) {
    if (repeat) return true;
    resume();
    return code !== codes.back;
  }
  if (backPauses && code === codes.back && booted && machine.web_in_game() !== 0 && !replays.watching()) {
    pause('key');
    return true;
  }
  return false;
}
$('paused').addEventListener('pointerdown', (event) => {
  event.preventDefault();
  resume();
});

window.addEventListener('keydown', (event) => {
  if (slotPicture && !event.repeat) redraw(slotPicture = null);
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  // The page's own keys work while paused too, as on the desktop; Tab is
  // fast-forward, never a move of the focus away from the game.
  if (booted && extras.key(event, true)) {
    event.preventDefault();
    // Paused, the clock runs only while rewinding.
    if (paused && !event.repeat) runClock();
    return;
  }
  if (event.target instanceof HTMLSelectElement || event.target instanceof HTMLButtonElement && event.code === 'Enter') return;
  const code = codes.ofKey(event.code);
  if (event.code === 'KeyP' || event.code === 'Pause') {
    event.preventDefault();
    if (!event.repeat) paused ? resume() : pause('key');
    return;
  }
  // Frame advance: while paused one tick forward, otherwise a pause.
  if (event.code === 'KeyK') {
    event.preventDefault();
    if (!paused) pause('key');
    else if (booted) {
      const refused = machine.text(machine.web_step());
      if (refused) notice(`${refused}.`);
      settle();
    }
    return;
  }
  if (code === undefined) return;
  event.preventDefault();
  // Of the keyboard's back keys only Escape pauses first: it is the one pressed by accident.
  if (pauseFirst(code, event.repeat, event.code === 'Escape')) return;
  if (latency && !event.repeat) latency.push(['key', event.timeStamp]);
  holder.press(Keyboard, keyPart(event.code), code, event.repeat);
});
window.addEventListener('keyup', (event) => {
  if (extras.key(event, false)) {
    if (paused) runClock();
    return;
  }
  if (codes.ofKey(event.code) === undefined) return;
  event.preventDefault();
  holder.release(Keyboard, keyPart(event.code));
});
window.addEventListener('blur', () => pause('focus'));
window.addEventListener('focus', () => {
  if (paused === 'focus') resume();
});

function showKeypad(on) {
  document.body.classList.toggle('touch', on);
  fit();
}
if (query.has('keypad') || matchMedia('(pointer: coarse)').matches) showKeypad(true);
window.addEventListener('touchstart', () => showKeypad(true), { once: true, passive: true });

// The largest whole number of device pixels per display pixel that fits,
// placed on whole device pixels so that no display pixel is resampled.
function fit() {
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
  // The grid filter's lines fall between the display's pixels; below 3 they would hide them.
  $('grid').hidden = scale < 3;
  Object.assign($('grid').style, { width: canvas.style.width, height: canvas.style.height, left: canvas.style.left,
    top: canvas.style.top, backgroundSize: `${scale / ratio}px ${scale / ratio}px` });
}
window.addEventListener('resize', fit);
// A double click (or tap) on the screen fills the whole screen with the page.
canvas.addEventListener('dblclick', () => {
  if (document.fullscreenElement) document.exitFullscreen?.();
  else document.documentElement.requestFullscreen?.().catch(() => {});
});

// The page's icon: the game's UFO in the chosen palette.
function showIcon() {
  const pixels = machine.web_icon(4, palette);
  const width = machine.web_icon_width(), height = machine.web_icon_height();
  const words = machine.words(pixels, width * height);
  const image = new ImageData(width, height);
  words.forEach((argb, i) => image.data.set([argb >>> 16 & 255, argb >>> 8 & 255, argb & 255, argb >>> 24], 4 * i));
  const icon = document.createElement('canvas');
  icon.width = width;
  icon.height = height;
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

// A choice in the "more" list closes it.
$('more').addEventListener('click', (event) => {
  if (event.target instanceof HTMLButtonElement) $('more').open = false;
});
// The bar's help in full, for screens that show no tooltip: on a touch
// screen the keypad's, which the bar shows there.
$('show-keys').addEventListener('click', (event) => {
  event.currentTarget.blur();
  const help = document.querySelector(document.body.classList.contains('touch') ? '#bar .touch-hint' : '#bar .keys');
  notice(`${help.textContent}; ${help.title}.`);
});
$('undo-load').addEventListener('click', (event) => {
  event.currentTarget.blur();
  extras.undoLoad();
});
// Whatever the bar holds (the board's word too), the notice in landscape keeps above it.
new ResizeObserver(() => document.body.style.setProperty('--bar', `${$('bar').offsetHeight}px`)).observe($('bar'));
$('reset').addEventListener('click', (event) => {
  event.currentTarget.blur();
  if (!confirm('Reset saved data? The hiscores, the options and the page\'s choices go back to their defaults.')) return;
  releaseAll();
  choosePalette(0);
  store.forget();
  machine.put(new Uint8Array(0));
  machine.web_settings_put();
  boot();
  notice('Saved data reset.');
});

// Game time: the milliseconds due by the shared pacing rule (a long stall, a
// debugger or a suspended tab, counts as one tick, not as a burst of game
// steps), run a tick at a time so that the gamepads are read once before each.
function run(ms) {
  while (booted && ms > 0) {
    const until = Math.max(1, machine.web_until_expiry());
    if (until > ms) {
      machine.web_advance(ms);
      break;
    }
    // The first read of the gamepads starts the browser's gamepad service
    // (milliseconds of waiting): not before the first frame is shown.
    if (firstFrame !== null) pollGamepads();
    machine.web_advance(until);
    ms -= until;
    settle();
  }
  settle();
}
// The clock is read when the frame runs: the frame's own timestamp can lie
// before the moment the clock was started, and behind it by a frame or more.
function frame() {
  frameRequest = requestAnimationFrame(frame);
  const now = performance.now();
  // Rewinding runs no ticks, which is where the pads are read: read them here, so a shoulder can let go.
  if (extras.rewinding() && firstFrame !== null) pollGamepads();
  // The layer's pace: fast-forward and slow motion applied, rewind steps taken on their own schedule.
  const ms = machine.web_pace(now);
  if (ms > 0) run(ms);
  else settle();
}
function watchPads() {
  frameRequest = requestAnimationFrame(watchPads);
  pollGamepads();
}
function runClock() {
  cancelAnimationFrame(frameRequest);
  frameRequest = 0;
  // Rewinding runs the clock while paused: it steps back, the game stays paused.
  if (paused && !extras.rewinding() || document.hidden || testMode || !booted) {
    machine.web_pace_stop();
    // A paused game is still watched for a pad's button that resumes it.
    if (paused && !document.hidden && !testMode && booted && firstFrame !== null) frameRequest = requestAnimationFrame(watchPads);
    return;
  }
  machine.web_pace_start(performance.now());
  frameRequest = requestAnimationFrame(frame);
}
// A phone may end a hidden page without another word: the settings go to
// storage now, as the game's teardown would write them.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    pause('hidden');
    leftGame.leave();
    if (booted) save();
  } else {
    // The game kept as the page was hidden goes on here (a page whose game was torn down offers it at pageshow).
    if (booted) leftGame.back();
    if (paused === 'hidden') resume();
  }
  runClock();
});
window.addEventListener('pagehide', () => {
  leftGame.leave();
  teardown();
  runClock();
});
window.addEventListener('pageshow', (event) => {
  if (event.persisted && !booted) {
    boot();
    leftGame.offer();
  }
});

function redraw() {
  shownPaints = -1;
  settle();
}

fit();
document.body.classList.add('ready');
showIcon();
document.title = machine.text(machine.web_title()) || document.title;
if (query.has('test') && !testMode) notice('?test is for test drivers: the game runs as usual.');
// IndexedDB holds a later save than local storage's copy when local storage
// lost its last write (the browser died) or was cleared: then the game boots
// again from that, a fraction of a second after the first (a replay being
// watched goes on; the next boot takes it).
const newer = await store.newerThan(copy);
if (newer !== undefined) {
  stored = newer;
  if (!replays.watching()) {
    releaseAll();
    boot();
  }
}
await replays.openFromLink();
// The game the last visit left, offered once (not over a replay being watched).
if (!replays.watching()) await leftGame.offer();
// Served by a board, the page offers to play for it. A board marks the page's
// files (seen on the module's response); only then the board's script comes,
// after the first frame.
(async () => {
  try {
    if ((await window.morvathelquintFetch).headers.get('x-morvathelquint-board')) {
      const { makeBoard } = await import('./board.js');
      board = await makeBoard({ machine, store, notice, releaseAll, boot, resume });
    }
  } catch { /* no board here: the page as it is anywhere */ }
  board ??= null;
})();

// A handle for tests and for the curious: the clock moves only by tick() and
// advance() in test mode.
window.morvathelquint = {
  testMode,
  get keyLog() { return replays.events(); },
  get firstFrame() { return firstFrame; },
  get latencyLog() { return latency; },
  get paints() { return machine.web_paints(); },
  get running() { return booted && machine.web_running() !== 0; },
  get ticks() { return machine.web_ticks(); },
  // 1 while a replay plays, 2 once it has ended (web_watching), 0 in the player's own game.
  get watching() { return machine.web_watching(); },
  get inGame() { return booted && machine.web_in_game() !== 0; },
  get paused() { return paused; },
  get travel() { return extras.travel(); },
  // The board's client: undefined until the page knows, null without a board.
  get board() { return board; },
  palettes: Palettes,
  choosePalette: (name) => choosePalette(Math.max(0, Palettes.indexOf(name))),
  display: () => machine.bytes(machine.web_display(), Width * Height),
  replay: () => machine.text(machine.web_replay()),
  // A key event as the keyboard would send it, and a run of [tick, kind, code]
  // events played a tick at a time, for long runs.
  key: send,
  play(events, ticks) {
    let next = 0;
    for (let t = 0; t <= ticks && booted; ++t) {
      while (next < events.length && events[next][0] === t) send(events[next][1], events[next++][2]);
      if (t < ticks) window.morvathelquint.tick();
    }
  },
  tick(count = 1) {
    for (let i = 0; i < count && booted; ++i) {
      pollGamepads();
      machine.web_tick();
      settle();
    }
  },
  advance(ms) {
    if (booted) machine.web_advance(ms);
    settle();
  },
  teardown,
  boot,
  // Steps back through the kept snapshots, as holding R does; returns the steps taken.
  rewind(steps) {
    let taken = 0;
    while (taken < steps && machine.web_rewind()) ++taken;
    redraw();
    return taken;
  },
  saveState: () => extras.save(),
  loadState: () => extras.load(),
  undoLoad: () => extras.undoLoad(),
  // Resolves once what the page asked its storage to keep is on disk.
  stored: () => store.settled(),
};
