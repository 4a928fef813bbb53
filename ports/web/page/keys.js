// The player's controls: the keyboard as the desktop program maps it, and
// gamepads with the standard mapping, polled once a tick.

export const Press = 257, Repeat = 262, Release = 263;
export const Back = 11, Select = 86, Fire = 53;

// KeyboardEvent.code to the handheld's key codes. The numeric keypad is laid
// out like the handheld's, "2" at the top.
export const KeyCodes = {
  Digit1: 49, Digit2: 50, Digit3: 51, Digit4: 52, Digit5: 53,
  Digit6: 54, Digit7: 55, Digit8: 56, Digit9: 57,
  Numpad7: 49, Numpad8: 50, Numpad9: 51,
  Numpad4: 52, Numpad5: 53, Numpad6: 54,
  Numpad1: 55, Numpad2: 56, Numpad3: 57,
  ArrowUp: 50, ArrowDown: 56, ArrowLeft: 52, ArrowRight: 54, Space: 53,
  Enter: 86, NumpadEnter: 86, Escape: 11, Backspace: 11, PageUp: 3, PageDown: 5,
};

// Held controls by source, as the desktop program keeps them: a code is
// released when the last source holding it lets go.
export function makeHolder(send) {
  const held = new Map();
  const holders = new Map();
  const holder = {
    press(source, code, repeat = false) {
      const current = held.get(source);
      if (current === code) {
        if (repeat) send(Repeat, code);
        return;
      }
      if (current !== undefined) holder.release(source);
      held.set(source, code);
      holders.set(code, (holders.get(code) || 0) + 1);
      // A repeat of a key released when focus went away is a new press.
      send(Press, code);
    },
    release(source) {
      const code = held.get(source);
      if (code === undefined) return;
      held.delete(source);
      const count = holders.get(code) - 1;
      if (count > 0) {
        holders.set(code, count);
        return;
      }
      holders.delete(code);
      send(Release, code);
    },
    // For D-pads and sticks: 0 releases.
    set(source, code) {
      if (code) holder.press(source, code); else holder.release(source);
    },
    releaseAll() {
      for (const source of [...held.keys()]) holder.release(source);
    },
    releaseGroup(prefix) {
      for (const source of [...held.keys()]) if (String(source).startsWith(prefix)) holder.release(source);
    },
    holds: (source) => held.has(source),
  };
  return holder;
}

// The digit a D-pad or stick direction stands for, 0 for none.
const Grid = [[49, 50, 51], [52, 0, 54], [55, 56, 57]];
export function directionCode(up, down, left, right) {
  if (up && down) up = down = false;
  if (left && right) left = right = false;
  return Grid[up ? 0 : down ? 2 : 1][left ? 0 : right ? 2 : 1];
}
const StickDeadZone = 12000 / 32768;
const Sectors = [54, 57, 56, 55, 52, 49, 50, 51];
export function stickCode(x, y) {
  if (x * x + y * y < StickDeadZone * StickDeadZone) return 0;
  // Eight sectors of 45 degrees, centred on the axes and the diagonals.
  return Sectors[Math.round(Math.atan2(y, x) / (Math.PI / 4)) & 7];
}

// The standard mapping's buttons: 0 south, 1 east, 8 back, 9 start, 12-15 the D-pad.
const Buttons = [[0, Fire], [1, Back], [8, Back], [9, Select]];

// Reads every connected gamepad once; a pad that went away lets go of its keys.
export function makeGamepads(holder) {
  const known = new Set();
  return function poll() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const seen = new Set();
    for (const pad of pads) {
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      const group = `pad${pad.index}:`;
      seen.add(group);
      const down = (i) => Boolean(pad.buttons[i] && pad.buttons[i].pressed);
      for (const [button, code] of Buttons) {
        if (down(button)) holder.press(group + button, code); else holder.release(group + button);
      }
      holder.set(`${group}dpad`, directionCode(down(12), down(13), down(14), down(15)));
      holder.set(`${group}stick`, stickCode(pad.axes[0] || 0, pad.axes[1] || 0));
    }
    for (const group of known) if (!seen.has(group)) holder.releaseGroup(group);
    known.clear();
    for (const group of seen) known.add(group);
  };
}
