// What the page adds around the game from the outside, on the desktop's keys:
// rewind (hold R or `, or a pad's left shoulder), fast-forward (hold Tab or L,
// or the right shoulder), slow motion (hold E, or a pad's north button), save
// states in ten slots kept in IndexedDB (F2 saves, F4 loads, Shift+F4 goes back
// to the game the load replaced, F6 and F7 pick the slot before and after), the display filters (F8: none, ghost, grid) and
// the palettes (F9). The module's time-travel layer does the holding, the
// pace and the refusals; the filter is remembered per browser, like the palette.
import { storageGet, storageSet } from './storage.js';

const FilterKey = 'morvathelquint:filter';
const Slots = 10;
// What the module's web_hold and web_travel number.
const Holds = { fast: 0, slow: 1, rewind: 2 };
const HoldKeys = { KeyR: 'rewind', Backquote: 'rewind', Tab: 'fast', KeyL: 'fast', KeyE: 'slow' };
// The keyboard's holding keys are sources of their own, apart from the game's keys.
const HoldPart = 200;

// picture(): the canvas as drawn now; show(rgba): that over the display until the next key.
export function makeExtras({ machine, store, notice, redraw, cyclePalette, picture, show }) {
  const filterNames = Array.from({ length: machine.web_filter_count() }, (_, i) => machine.text(machine.web_filter_name(i)));
  let filter = Math.max(0, filterNames.indexOf(storageGet(FilterKey)));
  let slot = 0;
  // A hold by one source more or less (group and part as the game's keys);
  // true when it changed what time travel does, whose mark the display then shows.
  function hold(kind, group, part, down) {
    const before = machine.web_travel();
    const refused = machine.text(machine.web_hold(Holds[kind], group, part, down ? 1 : 0));
    if (refused) notice(`${refused}.`);
    if (before === machine.web_travel()) return false;
    redraw();
    return true;
  }
  const rewinding = () => machine.web_travel() === 1;

  const showFilter = () => document.body.classList.toggle('grid', filterNames[filter] === 'grid');
  showFilter();

  async function save() {
    const size = machine.web_state_bytes();
    machine.web_transfer(size);
    const refused = machine.text(machine.web_state_save(machine.web_transfer_data()));
    if (refused) {
      notice(`State not saved: ${refused}.`);
      return;
    }
    // What F6 and F7 show of the slot: its picture, when and on what screen.
    const m = machine, points = `, ${m.web_score()} points`;
    const screen = m.web_on_game_over() ? 'game over' + points : m.web_in_game() ? 'in a game' + points : m.web_on_title() ? 'on the title' : 'in the menus';
    const look = { picture: picture(), caption: `${new Date().toTimeString().slice(0, 5)}, ${screen}` };
    const stored = await store.saveState(slot, m.taken()) && await store.keep(`slot-${slot}`, look);
    notice(stored ? `State saved in slot ${slot}.` : `State not saved in slot ${slot}: the browser did not store it.`);
  }
  async function load() {
    const bytes = await store.loadState(slot);
    if (!(bytes instanceof Uint8Array)) {
      notice(`Slot ${slot} holds no state.`);
      return;
    }
    // The keys held now stay held: the restored game is told what the player holds.
    machine.put(bytes);
    const problem = machine.text(machine.web_state_load(machine.web_transfer_data(), bytes.length));
    notice(problem ? `The state in slot ${slot} cannot be loaded: ${problem}` : `State loaded from slot ${slot}.`);
    redraw();
  }
  // Back to the game the last load replaced, once.
  function undoLoad() {
    const refused = machine.text(machine.web_state_undo());
    notice(refused ? `Load not undone: ${refused}.` : 'Load undone.');
    redraw();
  }
  const once = (event, down, action) => {
    if (down && !event.repeat) action();
    return true;
  };

  // Keys of the page's own; true when the key was one.
  function key(event, down) {
    const held = HoldKeys[event.code];
    if (held) {
      // A repeat would start the rewind's schedule again, and hold rewinding back.
      if (!event.repeat) hold(held, 0, HoldPart + Object.keys(HoldKeys).indexOf(event.code), down);
      return true;
    }
    switch (event.code) {
    case 'F2': return once(event, down, save);
    case 'F4': return once(event, down, event.shiftKey ? undoLoad : load);
    case 'F6': case 'F7': return once(event, down, async () => {
      const chosen = slot = (slot + (event.code === 'F6' ? Slots - 1 : 1)) % Slots;
      const look = await store.kept(`slot-${chosen}`);
      if (chosen !== slot) return;
      if (look && await store.loadState(chosen)) show(look.picture);
      notice(look ? `Slot ${chosen}, ${look.caption}.` : `Save state slot ${chosen}.`);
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
    rewinding,
    hold,
    // What time travel is doing: 'rewind', 'fast', 'slow' or null.
    travel: () => [null, 'rewind', 'fast', 'slow'][machine.web_travel()],
    filter: () => filter,
    stop() {
      machine.web_release_holds();
      redraw();
    },
    save,
    load,
    undoLoad,
  };
}
