// What the page adds around the game from the outside: rewind (hold R),
// fast-forward (hold Tab), save states in four slots kept in IndexedDB (F5
// saves, F9 loads, F6 picks the next slot), the display filters (G: ghost,
// grid, both, none) and palette cycling (C). Filters are remembered per browser.
import { storageGet, storageSet } from './storage.js';

const FilterKey = 'morvathelquint:filters';
const Filters = ['', 'ghost', 'grid', 'ghost grid'];
const Slots = 4;
// Rewinding steps back one kept snapshot every this many milliseconds.
const RewindStepMs = 45;

export function makeExtras({ machine, store, notice, redraw, cyclePalette, releaseAll }) {
  let filters = Math.max(0, Filters.indexOf(storageGet(FilterKey) || ''));
  let slot = 1;
  let rewinding = false, fast = false, rewindCarry = 0;

  function showFilters() {
    document.body.classList.toggle('ghost', Filters[filters].includes('ghost'));
    document.body.classList.toggle('grid', Filters[filters].includes('grid'));
  }
  showFilters();

  async function save() {
    const size = machine.web_state_bytes();
    if (!size) return;
    machine.web_transfer(size);
    machine.web_state_save(machine.web_transfer_data());
    const bytes = machine.taken();
    await store.saveState(slot, bytes);
    notice(`State saved in slot ${slot}.`);
  }
  async function load() {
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

  // Keys of the page's own; true when the key was one.
  function key(event, down) {
    switch (event.code) {
    case 'KeyR':
      rewinding = down;
      rewindCarry = 0;
      return true;
    case 'Tab':
      fast = down;
      return true;
    case 'F5': if (down && !event.repeat) save(); return true;
    case 'F9': if (down && !event.repeat) load(); return true;
    case 'F6':
      if (down && !event.repeat) {
        slot = slot % Slots + 1;
        notice(`Save state slot ${slot}.`);
      }
      return true;
    case 'KeyG':
      if (down && !event.repeat) {
        filters = (filters + 1) % Filters.length;
        storageSet(FilterKey, Filters[filters]);
        showFilters();
        redraw();
      }
      return true;
    case 'KeyC': if (down && !event.repeat) cyclePalette(); return true;
    default: return false;
    }
  }

  return {
    key,
    // The game time to run for ms of the page's clock: four times as much
    // while fast-forwarding, none while rewinding (which steps back instead).
    time(ms) {
      if (!rewinding) return fast ? 4 * ms : ms;
      rewindCarry += ms;
      for (; rewindCarry >= RewindStepMs; rewindCarry -= RewindStepMs) {
        if (machine.web_rewind()) redraw();
      }
      return 0;
    },
    // Whether the clock must start afresh each frame (the game ran ahead or stood still).
    offClock: () => rewinding || fast,
    ghost: () => Filters[filters].includes('ghost'),
    stop() {
      rewinding = fast = false;
    },
    save,
    load,
  };
}
