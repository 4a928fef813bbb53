// The on-screen keypad: every finger holds at most one key, and a finger
// sliding over the keypad holds the key nearest to it, so it never drops its
// key in the gap between two. A finger that leaves the keypad keeps its key
// until it lifts.
import { Fingers } from './keys.js';

export function makeKeypad(keypad, holder, codes) {
  const fingers = new Map();
  const buttons = [...keypad.querySelectorAll('button')];
  // The keys are named in the page; the module gives their codes.
  for (const button of buttons) button.dataset.code = codes.code(button.dataset.key);

  // The key under (x, y), or the nearest one while over the keypad's gaps;
  // undefined off the keypad.
  function keyAt(x, y) {
    const area = keypad.getBoundingClientRect();
    let best, bestDistance = Infinity;
    for (const button of buttons) {
      const r = button.getBoundingClientRect();
      if (r.width === 0) continue;
      const dx = Math.max(r.left - x, 0, x - r.right), dy = Math.max(r.top - y, 0, y - r.bottom);
      const distance = dx * dx + dy * dy;
      if (distance < bestDistance) [best, bestDistance] = [button, distance];
    }
    // Landscape spreads the keys over the page: the gaps are those between keys.
    const near = bestDistance <= 24 * 24;
    const over = x >= area.left && x <= area.right && y >= area.top && y <= area.bottom && area.width > 0;
    return near || over ? best : undefined;
  }
  function show() {
    const heldButtons = new Set(fingers.values());
    for (const button of buttons) button.classList.toggle('held', heldButtons.has(button));
  }
  function on(finger, button) {
    if (button === undefined || fingers.get(finger) === button) return;
    if (button === null) {
      fingers.delete(finger);
      holder.release(Fingers, finger);
    } else {
      fingers.set(finger, button);
      holder.press(Fingers, finger, Number(button.dataset.code));
    }
    show();
  }
  keypad.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    // Touch pointers are captured by the element first touched; released here
    // so that a sliding finger is seen on the key it reaches.
    if (event.target.hasPointerCapture?.(event.pointerId)) event.target.releasePointerCapture(event.pointerId);
    on(event.pointerId, keyAt(event.clientX, event.clientY));
  });
  window.addEventListener('pointermove', (event) => {
    if (fingers.has(event.pointerId)) on(event.pointerId, keyAt(event.clientX, event.clientY));
  });
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, (event) => on(event.pointerId, null));
  }
  keypad.addEventListener('contextmenu', (event) => event.preventDefault());
  return {
    // Focus lost: the fingers' keys were released with every other source.
    forget() {
      fingers.clear();
      show();
    },
  };
}
