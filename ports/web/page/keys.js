// The player's controls around the module's key-holding rule: the keyboard
// as the desktop program maps it, and gamepads with the standard mapping,
// read once a tick. Each control is a source (group, part) of its own.
export const Keyboard = 0, Fingers = 1, FirstGamepad = 2;

// KeyboardEvent.code to the handheld's keys by name. The numeric keypad is
// laid out like the handheld's, "2" at the top.
const KeyNames = {
  Digit1: '1', Digit2: '2', Digit3: '3', Digit4: '4', Digit5: '5',
  Digit6: '6', Digit7: '7', Digit8: '8', Digit9: '9',
  Numpad7: '1', Numpad8: '2', Numpad9: '3',
  Numpad4: '4', Numpad5: '5', Numpad6: '6',
  Numpad1: '7', Numpad2: '8', Numpad3: '9',
  ArrowUp: '2', ArrowDown: '8', ArrowLeft: '4', ArrowRight: '6', Space: '5',
  KeyW: '2', KeyS: '8', KeyA: '4', KeyD: '6', KeyZ: '5',
  Enter: 'select', NumpadEnter: 'select', Escape: 'back', Backspace: 'back', PageUp: 'up', PageDown: 'down',
};
const KeyParts = Object.keys(KeyNames);

// The module's key codes by name ("1".."9", up, down, back, select).
export function keyCodes(machine) {
  const [up, down, back, select, first, fire] = machine.halfwords(machine.web_key_names(), 7);
  const named = { up, down, back, select };
  const code = (name) => named[name] ?? first + Number(name) - 1;
  return { code, back, fire, ofKey: (eventCode) => (KeyNames[eventCode] === undefined ? undefined : code(KeyNames[eventCode])) };
}
// The keyboard source of a KeyboardEvent.code.
export const keyPart = (eventCode) => KeyParts.indexOf(eventCode);

// Every call that can send the game a key is followed by after().
export function makeHolder(machine, after) {
  const then = (call) => (...args) => {
    call(...args);
    after();
  };
  return {
    press: then((group, part, code, repeat = false) => machine.web_press(group, part, code, repeat ? 1 : 0)),
    release: then((group, part) => machine.web_release(group, part)),
    releaseGroup: then((group) => machine.web_release_group(group)),
    releaseAll: then(() => machine.web_release_all()),
    gamepad: then((group, buttons, x, y) => machine.web_gamepad(group, buttons, x, y)),
  };
}

// Reads every connected gamepad once; a pad that went away, or lost its
// standard mapping, lets go of its keys. take(group, pressed, buttons) has the
// page's say first (pause, rewind, fast-forward): it returns the buttons just
// pressed that it took, which the game then does not get until they are let go.
export function makeGamepads(holder, take) {
  let known = new Set();
  const last = new Map(), taken = new Map();
  return function poll() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const seen = new Set();
    for (const pad of pads) {
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      const group = FirstGamepad + pad.index;
      seen.add(group);
      let buttons = 0;
      pad.buttons.forEach((button, i) => { if (button.pressed && i < 32) buttons |= 1 << i; });
      const pressed = buttons & ~(last.get(group) ?? 0);
      last.set(group, buttons);
      const mine = ((taken.get(group) ?? 0) | take(group, pressed, buttons)) & buttons;
      taken.set(group, mine);
      holder.gamepad(group, (buttons & ~mine) >>> 0, pad.axes[0] || 0, pad.axes[1] || 0);
    }
    for (const group of known) {
      if (seen.has(group)) continue;
      holder.releaseGroup(group);
      take(group, 0, 0);
      last.delete(group);
      taken.delete(group);
    }
    known = seen;
  };
}
// The standard mapping's buttons the page itself looks at.
export const Pad = { East: 1 << 1, North: 1 << 3, LeftShoulder: 1 << 4, RightShoulder: 1 << 5, Back: 1 << 8, Start: 1 << 9 };
