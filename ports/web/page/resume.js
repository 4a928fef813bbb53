// The game left in progress: when the page is hidden or goes away (a reload,
// a closed tab, another page) a game being played is kept as a state, and the
// next start offers it once. The state is the save states' kind and goes
// through the same checked restore. A board run is never kept (its aids are
// off): the next start says it was ended. Kept in IndexedDB, which a phone
// that ends a hidden page has on disk, and as a copy in local storage, which
// a page going away still writes where its IndexedDB transaction would be
// dropped (Firefox, a page in the back-forward cache).
import { decodeText, encodeText, storageGet, storageSet } from './storage.js';

const ResumeName = 'resume';
const CopyKey = 'morvathelquint:resume', BoardLeftKey = 'morvathelquint:board-left';
// A state is some 20 KB; a value far larger was not written by this page.
const MaxStateBytes = 1 << 20;
export const Offer = 'Resume the game you left? (select: resume, back: new game)';

// running(): whether a device runs (after the page's teardown, what was kept
// stays). inGameHere(): whether the player's own game (not a watched replay)
// is on its game screen. boardRun(): whether a board run is under way.
export function makeResume({ machine, store, notice, running, inGameHere, boardRun, redraw, pause }) {
  let kept = false;  // this page has a state stored for the next start
  let offered = null;  // the bytes offered, until the player answers

  const forget = () => {
    if (!kept) return;
    kept = false;
    storageSet(CopyKey, null);
    store.keep(ResumeName, undefined);
  };

  // Taken out of storage as it is offered: a state is offered once.
  async function take() {
    kept = false;
    const copy = storageGet(CopyKey);
    storageSet(CopyKey, null);
    const stored = await store.kept(ResumeName);
    if (stored !== undefined) store.keep(ResumeName, undefined);
    const bytes = copy === null ? stored : decodeText(copy);
    return bytes instanceof Uint8Array && bytes.length > 0 && bytes.length <= MaxStateBytes ? bytes : null;
  }

  return {
    // The page is hidden or goes away: what the next start needs.
    leave() {
      if (!running()) return;
      if (boardRun()) {
        storageSet(BoardLeftKey, '1');
        return forget();
      }
      // Not in a game (the title, a game over, a replay): nothing to resume.
      if (!inGameHere()) return forget();
      machine.web_transfer(machine.web_state_bytes());
      if (machine.text(machine.web_state_save(machine.web_transfer_data()))) return forget();
      const bytes = machine.taken();
      kept = true;
      storageSet(CopyKey, encodeText(bytes));
      store.keep(ResumeName, bytes);
    },
    // The page is shown again with its game: that game goes on here.
    back() {
      storageSet(BoardLeftKey, null);
      forget();
    },
    // At a start: what the last visit left. Resolves once the offer is made.
    async offer() {
      if (storageGet(BoardLeftKey) !== null) {
        storageSet(BoardLeftKey, null);
        notice('The board run you left was ended: nothing was sent to the board.');
      }
      offered = await take();
      if (offered) notice(Offer, true);
    },
    offered: () => offered !== null,
    // A key while the offer stands: select resumes, back declines; true when taken.
    answer(code, codes) {
      if (!offered || code !== codes.code('select') && code !== codes.back) return false;
      const bytes = offered;
      offered = null;
      if (code === codes.back) {
        notice('');
        return true;
      }
      machine.put(bytes);
      const problem = machine.text(machine.web_state_load(machine.web_transfer_data(), bytes.length));
      redraw();
      if (problem) {
        notice(`The game you left cannot be resumed: ${problem}.`);
        return true;
      }
      // Paused where it was left: the player picks it up when ready.
      pause();
      notice('The game you left, paused where it was: press a key to go on.');
      return true;
    },
    // Another game took over (a replay watched, a board run, a reset): the offer is gone.
    withdraw() {
      if (offered) notice('');
      offered = null;
    },
  };
}
