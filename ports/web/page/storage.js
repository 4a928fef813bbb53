// The browser's storage for the page. The settings file the game writes is
// kept in IndexedDB, whose writes are on disk when their transaction
// completes (local storage commits seconds later, and a phone that kills a
// hidden page loses them). Every save is also copied to local storage, which
// answers at once where IndexedDB takes tens of milliseconds to open: the
// game boots from that copy (or from nothing), and the page checks it against
// IndexedDB's. Each save is numbered; the later of the two wins. The page's
// own choices stay in local storage. Anything that is not a settings file the
// game can read is set aside, never handed to the game.

const Database = 'morvathelquint', Files = 'files';
export const SettingsName = 'settings', SetAsideName = 'settings-set-aside', SerialName = 'serial';
// Local storage's copy, as base64 text (where pages before this one kept it), and its number.
const TextKey = 'morvathelquint:settings', SerialKey = 'morvathelquint:serial';
const Prefix = 'morvathelquint:';
// A settings file is a few dozen bytes; a value far larger was not written by this page.
const MaxSettingsBytes = 4096;

export function storageGet(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
export function storageSet(key, value) {
  try {
    if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
  } catch { /* storage refused (private mode, quota): the choice lasts this visit */ }
}

const done = (request) => new Promise((resolve, reject) => {
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});
// A write takes milliseconds; one unanswered for this long never will be
// (Firefox answered none begun as the page went into its back-forward cache),
// and the writes after it must not wait on it for ever.
const PatienceMs = 5000;
const finished = (transaction) => {
  let timer = 0;
  return Promise.race([
    new Promise((resolve, reject) => {
      transaction.oncomplete = resolve;
      transaction.onabort = transaction.onerror = () => reject(transaction.error);
    }),
    new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('the store did not answer')), PatienceMs);
    }),
  ]).finally(() => clearTimeout(timer));
};

// The database (null where the browser refuses one) and what it holds for
// the game, [settings, serial].
export async function openStore() {
  try {
    const request = indexedDB.open(Database, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(Files);
    const db = await done(request);
    return { db, held: await Promise.all([get(db, SettingsName), get(db, SerialName)]).catch(() => []) };
  } catch { return { db: null, held: [] }; }
}

async function get(db, name) {
  return done(db.transaction(Files).objectStore(Files).get(name));
}
// Resolves once the value is on disk.
async function put(db, entries) {
  const transaction = db.transaction(Files, 'readwrite', { durability: 'strict' });
  for (const [name, value] of entries) {
    if (value === undefined) transaction.objectStore(Files).delete(name); else transaction.objectStore(Files).put(value, name);
  }
  return finished(transaction);
}

export function decodeText(text) {
  try { return Uint8Array.from(atob(text), (c) => c.charCodeAt(0)); } catch { return text; }
}
export function encodeText(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

// Local storage's copy of the settings: its value (undefined when there is none) and its save's number.
function localCopy() {
  const text = storageGet(TextKey);
  return { value: text === null ? undefined : decodeText(text), serial: Number(storageGet(SerialKey)) || 0 };
}

// Whether two stored values are the same: equal bytes, or the same anything else.
function sameValue(a, b) {
  if (a instanceof Uint8Array && b instanceof Uint8Array) return a.length === b.length && a.every((v, i) => v === b[i]);
  return a === b;
}

// opening: openStore()'s promise. Writes wait for it.
export function makeStore(opening) {
  let db = null;
  let serial = localCopy().serial;
  let writes = opening.then((opened) => { db = opened.db; });
  // A page going into the back-forward cache is frozen with what it has
  // begun: a transaction left open there holds the store against every other
  // page of the site (WebKit: the next visit starts without its storage). So
  // while the page is cached its writes wait (the save made as it went away
  // among them, whose bytes local storage holds already) and run when it is
  // shown again. These listeners come before the page's own, whose save at
  // pagehide must find the store held.
  let cached = null;  // while the page is cached: { shown, release }
  addEventListener('pagehide', (event) => {
    if (!event.persisted || cached) return;
    let release;
    const shown = new Promise((resolve) => { release = resolve; });
    cached = { shown, release };
  });
  addEventListener('pageshow', () => {
    if (!cached) return;
    cached.release();
    cached = null;
  });
  const whenShown = async () => {
    while (cached) await cached.shown;
  };
  // Resolves true once stored, false when the write was lost.
  const queue = (work) => {
    writes = writes.then(whenShown).then(() => db !== null && work()).then((stored) => stored !== false,
      () => false /* full, refused or unanswered: this write is lost */);
    return writes;
  };
  const write = (entries) => queue(() => put(db, entries));
  // The game adds what it owes to the file value (none: its own copy) and the
  // file it left goes to local storage's copy, numbered after every tab's
  // save; returns the entries for IndexedDB, or false when it left the file as it was.
  const merged = (machine, value) => {
    machine.put(value instanceof Uint8Array ? value : new Uint8Array(0));
    if (!machine.web_settings_merge()) return false;
    const bytes = machine.taken();
    serial = Math.max(serial, localCopy().serial) + 1;
    storageSet(TextKey, encodeText(bytes));
    storageSet(SerialKey, String(serial));
    return [[SettingsName, bytes], [SerialName, serial]];
  };
  // Whether IndexedDB's value is a later save than the copy (on a tie, a
  // different value is taken as IndexedDB's: it is the durable one).
  const later = (stored, storedSerial, copy) => stored !== undefined
    && (storedSerial > copy.serial || storedSerial === copy.serial && !sameValue(stored, copy.value));
  return {
    // Local storage's copy, at once: { value, serial }, the value bytes,
    // something else, or undefined.
    local: localCopy,
    // IndexedDB's value if it is a later save than the copy, else undefined.
    async newerThan(copy) {
      const { held: [stored, storedSerial] } = await opening;
      serial = Math.max(serial, Number(storedSerial) || 0);
      return later(stored, Number(storedSerial) || 0, copy) ? stored : undefined;
    },
    // Before boot: the stored settings file becomes the game's. Returns a
    // notice for the player when the stored value had to be set aside.
    load(machine, stored) {
      // Without a stored value the module keeps the file it has: nothing on a
      // first start, the last teardown's file when storage refused it.
      if (stored === undefined) return null;
      const bytes = stored instanceof Uint8Array && stored.length > 0 && stored.length <= MaxSettingsBytes ? stored : null;
      if (bytes) {
        machine.put(bytes);
        if (machine.web_settings_put()) return null;
      }
      const small = (stored instanceof Uint8Array || typeof stored === 'string') && stored.length <= MaxSettingsBytes;
      write([[SettingsName, undefined], [SetAsideName, small ? stored : undefined]]);
      storageSet(TextKey, null);
      storageSet(SerialKey, null);
      machine.put(new Uint8Array(0));
      machine.web_settings_put();
      return small
        ? 'The saved hiscores and options could not be read; they were set aside and the game starts with its defaults.'
        : 'The saved hiscores and options could not be read; the game starts with its defaults.';
    },
    // What the game owes the settings file, in one transaction that reads the
    // stored file, has the game add to it and keeps what it left; nothing is
    // written when that is what was stored.
    // Resolves once on disk (true), or lost (false).
    save(machine) {
      return queue(() => {
        const transaction = db.transaction(Files, 'readwrite', { durability: 'strict' }), files = transaction.objectStore(Files);
        const got = files.get(SettingsName);
        got.onsuccess = () => {
          for (const [name, value] of merged(machine, got.result) || []) files.put(value, name);
        };
        return finished(transaction);
      });
    },
    // The same at once over local storage's copy (which every tab's save
    // updates), for a page going away, which cannot wait for a transaction.
    saveNow: (machine) => write(merged(machine, localCopy().value) || []),
    // Save states, by slot; resolves to whether the state was stored.
    saveState: (slot, bytes) => write([[`state-${slot}`, bytes]]),
    loadState: async (slot) => {
      await writes;
      return db ? get(db, `state-${slot}`).catch(() => undefined) : undefined;
    },
    // Other values kept by name (the game left, board runs not sent):
    // resolves to whether stored (undefined deletes); kept() after the writes before it.
    keep: (name, value) => write([[name, value]]),
    kept: async (name) => {
      await writes;
      return db ? get(db, name).catch(() => undefined) : undefined;
    },
    // Resolves once every write asked for so far has finished.
    settled: () => writes,
    // Everything this page stored in this browser.
    forget() {
      try {
        for (const key of Object.keys(localStorage)) if (key.startsWith(Prefix)) localStorage.removeItem(key);
      } catch { /* nothing stored */ }
      return queue(() => {
        const transaction = db.transaction(db.objectStoreNames, 'readwrite');
        for (const name of db.objectStoreNames) transaction.objectStore(name).clear();
        return finished(transaction);
      });
    },
  };
}
