// What the page adds around the game from the outside, on the desktop's keys:
// rewind (hold R or `, or a pad's left shoulder), fast-forward (hold Tab or L,
// or the right shoulder), save states in ten slots
// kept in IndexedDB (F2 saves, F4 loads, F6 and F7 pick the slot before and
// after), the display filters (F8: none, ghost, grid) and the palettes (F9).
// The filter is remembered per browser, like the palette.
import { storageGet, storageSet } from './storage.js';

const FilterKey = 'morvathelquint:filter';
const Slots = 10;
// Rewinding steps back one kept snapshot every this many milliseconds.
const RewindStepMs = 45;

// refuses(aid): whether an aid is off now (a board run), telling why.
export function makeExtras({ machine, store, notice, redraw, cyclePalette, releaseAll, refuses }) {
  const filterNames = Array.from({ length: machine.web_filter_count() }, (_, i) => machine.text(machine.web_filter_name(i)));
  let filter = Math.max(0, filterNames.indexOf(storageGet(FilterKey)));
  let slot = 0;
  let rewindCarry = 0;
  // The keys and buttons holding rewind and fast-forward down.
  const holding = { rewind: new Set(), fast: new Set() };
  const rewinding = () => holding.rewind.size > 0, fast = () => holding.fast.size > 0;
  // Sources whose press of rewind or fast-forward was refused, until let go.
  const refused = new Set();
  // Rewind or fast-forward held by one source more or less; true when that changed what the page does.
  function hold(kind, source, down) {
    if (!down) refused.delete(source);
    else if (refused.has(source)) return false;
    else if (!holding[kind].has(source) && refuses(kind === 'rewind' ? 'Rewind' : 'Fast-forward')) {
      refused.add(source);
      return false;
    }
    const before = holding[kind].size > 0;
    if (down) holding[kind].add(source);
    else holding[kind].delete(source);
    const changed = before !== holding[kind].size > 0;
    if (changed && kind === 'rewind') rewindCarry = 0;
    return changed;
  }

  const showFilter = () => document.body.classList.toggle('grid', filterNames[filter] === 'grid');
  showFilter();

  async function save() {
    if (refuses('Saving a state')) return;
    const size = machine.web_state_bytes();
    if (!size) return;
    machine.web_transfer(size);
    machine.web_state_save(machine.web_transfer_data());
    const stored = await store.saveState(slot, machine.taken());
    notice(stored ? `State saved in slot ${slot}.` : `State not saved in slot ${slot}: the browser did not store it.`);
  }
  async function load() {
    if (refuses('Loading a state')) return;
    const bytes = await store.loadState(slot);
    if (!(bytes instanceof Uint8Array)) {
      notice(`Slot ${slot} holds no state.`);
      return;
    }
    releaseAll();
    machine.put(bytes);
    const problem = machine.text(machine.web_state_load(machine.web_transfer_data(), bytes.length));
    notice(problem ? `The state in slot ${slot} cannot be loaded: ${problem}` : `State loaded from slot ${slot}.`);
    redraw();
  }
  const once = (event, down, action) => {
    if (down && !event.repeat) action();
    return true;
  };

  // Keys of the page's own; true when the key was one.
  function key(event, down) {
    switch (event.code) {
    case 'KeyR': case 'Backquote':
      // A repeat would start the step's wait again, and hold rewinding back.
      if (!event.repeat) hold('rewind', event.code, down);
      return true;
    case 'Tab': case 'KeyL':
      hold('fast', event.code, down);
      return true;
    case 'F2': return once(event, down, save);
    case 'F4': return once(event, down, load);
    case 'F6': case 'F7': return once(event, down, () => {
      slot = (slot + (event.code === 'F6' ? Slots - 1 : 1)) % Slots;
      notice(`Save state slot ${slot}.`);
    });
    case 'F8': return once(event, down, () => {
      filter = (filter + 1) % filterNames.length;
      storageSet(FilterKey, filterNames[filter]);
      showFilter();
      redraw();
    });
    case 'F9': return once(event, down, cyclePalette);
    default: return false;
    }
  }

  return {
    key,
    // The game time to run for ms of the page's clock: four times as much
    // while fast-forwarding, none while rewinding (which steps back instead).
    time(ms) {
      if (!rewinding()) return fast() ? 4 * ms : ms;
      rewindCarry += ms;
      for (; rewindCarry >= RewindStepMs; rewindCarry -= RewindStepMs) {
        if (machine.web_rewind()) redraw();
      }
      return 0;
    },
    // Whether the clock must start afresh each frame (the game ran ahead or stood still).
    offClock: () => rewinding() || fast(),
    rewinding,
    hold,
    // What time travel is doing: 'rewind', 'fast' or null.
    travel: () => (rewinding() ? 'rewind' : fast() ? 'fast' : null),
    filter: () => filter,
    stop() {
      holding.rewind.clear();
      holding.fast.clear();
    },
    save,
    load,
  };
}
