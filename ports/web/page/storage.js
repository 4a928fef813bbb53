// The browser's storage for the page: the settings file the game writes, kept
// as base64 text in local storage, and the page's own choices. Anything that
// is not a settings file the game can read is set aside, never handed over.

export const SettingsKey = 'morvathelquint:settings';
export const SetAsideKey = 'morvathelquint:settings-set-aside';
const Prefix = 'morvathelquint:';
// A settings file is a few dozen bytes; a value far larger was not written by this page.
const MaxStoredChars = 4096;

export function storageGet(key) {
  try { return localStorage.getItem(key); } catch { return null; }
}
// False when storage refused the value (private mode, quota).
export function storageSet(key, value) {
  try {
    if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value);
    return true;
  } catch { return false; }
}

function decodeBytes(text) {
  try {
    const binary = atob(text);
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  } catch { return null; }
}
function encodeBytes(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

// Before boot: the stored settings file becomes the game's. Returns a notice
// for the player when the stored value had to be set aside.
export function loadSettings(machine) {
  const stored = storageGet(SettingsKey);
  // Without a stored value the module keeps the file it has: nothing on a
  // first start, the last teardown's file when storage refused it.
  if (stored === null) return null;
  const bytes = stored.length <= MaxStoredChars ? decodeBytes(stored) : null;
  if (bytes && bytes.length > 0) {
    machine.put(bytes);
    if (machine.web_settings_readable()) {
      machine.web_settings_put();
      return null;
    }
  }
  // Removed first: the two copies of a large value might not fit together.
  storageSet(SettingsKey, null);
  const kept = stored.length <= MaxStoredChars && storageSet(SetAsideKey, stored);
  machine.put(new Uint8Array(0));
  machine.web_settings_put();
  return kept
    ? 'The saved hiscores and options could not be read; they were set aside and the game starts with its defaults.'
    : 'The saved hiscores and options could not be read; the game starts with its defaults.';
}

// The settings file as the game last saved it goes to storage.
export function saveSettings(machine) {
  if (machine.web_settings_get() > 0) storageSet(SettingsKey, encodeBytes(machine.taken()));
}

// Everything this page stored in this browser.
export function forgetAll() {
  try {
    for (const key of Object.keys(localStorage)) if (key.startsWith(Prefix)) localStorage.removeItem(key);
  } catch { /* nothing stored */ }
}
