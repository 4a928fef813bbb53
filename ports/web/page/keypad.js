// The on-screen keypad: every finger holds at most one key, and a finger
// sliding over the digits holds the digit nearest to it, so it never drops its
// key in the gap between two. A finger that leaves the keypad keeps its key
// until it lifts. The soft keys (select, back, pause) are only ever pressed:
// no finger slides onto or off one, so a thumb drifting up from "3" never
// holds back.
import { Fingers } from './keys.js';

// take(name): the page's say before a key goes to the game (pause, and back
// pausing a game first); true when the press was taken and goes no further.
export function makeKeypad(keypad, holder, codes, take) {
  const fingers = new Map();
  const taken = new Set();  // fingers whose press the page took
  const buttons = [...keypad.querySelectorAll('button')];
  // The keys are named in the page; the module gives their codes.
  for (const button of buttons) if (button.dataset.key !== 'pause') button.dataset.code = codes.code(button.dataset.key);
  const soft = (button) => button.classList.contains('soft');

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
    const button = keyAt(event.clientX, event.clientY);
    if (button && take(button.dataset.key)) {
      taken.add(event.pointerId);
      return;
    }
    on(event.pointerId, button);
  });
  window.addEventListener('pointermove', (event) => {
    const held = fingers.get(event.pointerId);
    if (!held || soft(held)) return;
    const button = keyAt(event.clientX, event.clientY);
    if (button && !soft(button)) on(event.pointerId, button);
  });
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, (event) => {
      if (!taken.delete(event.pointerId)) on(event.pointerId, null);
    });
  }
  keypad.addEventListener('contextmenu', (event) => event.preventDefault());
  return {
    // Focus lost: the fingers' keys were released with every other source.
    forget() {
      fingers.clear();
      taken.clear();
      show();
    },
  };
}
