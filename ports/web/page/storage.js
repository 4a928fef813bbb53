// The browser's storage for the page. The settings file the game writes is
// kept in IndexedDB, whose writes are on disk when their transaction
// completes (local storage commits seconds later, and a phone that kills a
// hidden page loses them). A page going away cannot wait for a transaction,
// so its last save also goes to local storage; each save is numbered, and the
// next start takes the newer of the two. The page's own choices stay in local
// storage. Anything that is not a settings file the game can read is set
// aside, never handed to the game.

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
const finished = (transaction) => new Promise((resolve, reject) => {
  transaction.oncomplete = resolve;
  transaction.onabort = transaction.onerror = () => reject(transaction.error);
});

// The database, or null where the browser refuses one.
// The database, or null where the browser refuses one, and what it holds
// for the game ([settings, serial]); the page's inline script starts both.
export async function openStore() {
  if (window.morvathelquintStorage) {
    const [db, settings, serial] = await window.morvathelquintStorage;
    return { db, early: [settings, serial] };
  }
  try {
    const request = indexedDB.open(Database, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(Files);
    return { db: await done(request), early: null };
  } catch { return { db: null, early: null }; }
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

function decodeText(text) {
  try { return Uint8Array.from(atob(text), (c) => c.charCodeAt(0)); } catch { return text; }
}
function encodeText(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

export function makeStore({ db, early }) {
  let writes = Promise.resolve();
  let serial = 0;
  const write = (entries) => {
    writes = writes.then(() => db && put(db, entries)).catch(() => { /* full or refused: this save is lost */ });
    return writes;
  };
  return {
    // What is stored for the game, read before boot: bytes, something else, or undefined.
    async read() {
      const [stored, storedSerial] = early || (db
        ? await Promise.all([get(db, SettingsName), get(db, SerialName)]).catch(() => [])
        : []);
      const text = storageGet(TextKey);
      const textSerial = Number(storageGet(SerialKey)) || 0;
      serial = Math.max(Number(storedSerial) || 0, textSerial);
      if (text !== null && (stored === undefined || textSerial > (Number(storedSerial) || 0))) return decodeText(text);
      return stored;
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
        if (machine.web_settings_readable()) {
          machine.web_settings_put();
          return null;
        }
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
    // The settings file as the game last saved it goes to storage; resolves
    // once it is on disk. leaving: the page is going away, and cannot wait.
    save(machine, leaving = false) {
      if (machine.web_settings_get() === 0) return writes;
      const bytes = machine.taken();
      ++serial;
      if (leaving || !db) {
        storageSet(TextKey, encodeText(bytes));
        storageSet(SerialKey, String(serial));
      }
      return write([[SettingsName, bytes], [SerialName, serial]]);
    },
    // Save states, by slot.
    saveState: (slot, bytes) => write([[`state-${slot}`, bytes]]),
    loadState: async (slot) => (db ? get(db, `state-${slot}`).catch(() => undefined) : undefined),
    // Resolves once every write asked for so far has finished.
    settled: () => writes,
    // Everything this page stored in this browser.
    forget() {
      try {
        for (const key of Object.keys(localStorage)) if (key.startsWith(Prefix)) localStorage.removeItem(key);
      } catch { /* nothing stored */ }
      if (!db) return writes;
      const transaction = db.transaction(db.objectStoreNames, 'readwrite');
      for (const name of db.objectStoreNames) transaction.objectStore(name).clear();
      writes = writes.then(() => finished(transaction)).catch(() => {});
      return writes;
    },
    db,
  };
}
