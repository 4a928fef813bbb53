// What the page asks of the browser so that what a player does lasts: a store
// the browser keeps under storage pressure (WebKit clears a site's storage
// after some days without a visit unless it is persistent), and a screen kept
// awake while a game is played (a phone played with a gamepad gets no
// touches, and would dim and lock mid-game).

// Persistent storage, asked for at the first hiscore stored (some browsers
// prompt, which at load would come before the player has anything to keep).
// shown: the "more" list's line saying whether the store is persistent.
export function makePersistence(shown) {
  let asked = false;
  const check = async () => {
    let persistent = null;
    try {
      persistent = await navigator.storage.persisted();
    } catch { /* no storage manager here */ }
    shown.textContent = `saved data: ${persistent === null ? 'this browser cannot be asked to keep it'
      : persistent ? 'persistent' : 'not persistent (the browser may clear it)'}`;
    return persistent;
  };
  check();
  return {
    // A settings file holding a hiscore was just stored.
    async hiscoreStored() {
      if (asked) return;
      asked = true;
      if (await check() === false) await navigator.storage.persist().catch(() => {});
      check();
    },
  };
}

// The screen wake lock, held while wanted. The browser lets go of it when
// the page is hidden; it is asked for again when next wanted. A browser that
// refuses it is asked again only after it was not wanted for a while.
export function makeWakeLock() {
  let wanted = false, lock = null, asking = false, refused = false;
  const sync = async () => {
    if (asking) return;
    if (wanted && !lock && !refused && navigator.wakeLock) {
      asking = true;
      try {
        const got = await navigator.wakeLock.request('screen');
        got.addEventListener('release', () => {
          if (lock === got) lock = null;
        });
        lock = got;
      } catch {
        refused = true;
      }
      asking = false;
      sync();
    } else if (!wanted && lock) {
      const held = lock;
      lock = null;
      held.release().catch(() => {});
    }
  };
  return (on) => {
    if (on === wanted) return;
    wanted = on;
    if (!on) refused = false;
    sync();
  };
}
