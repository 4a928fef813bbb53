/*
 * Maps keyboard scancodes and controller buttons to handheld key codes in two lookups without
 * state, where NoCode means that the key or button sends nothing.
 */
#include "input.h"

#include "host/host.h"

namespace desktop {

uint16_t keyCode(SDL_Scancode scancode) {
    // SDL numbers 1 to 9 in a row with 0 after 9, so the offset works: SDL_SCANCODE_4 gives '1' +
    // 3, which is '4'. The 0 key falls through to NoCode.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return uint16_t('1' + (scancode - SDL_SCANCODE_1));
    switch (scancode) {
    // The keypad as the handheld lays it out: "1" "2" "3" on the top row.
    case SDL_SCANCODE_KP_7: return '1';
    case SDL_SCANCODE_KP_8: return '2';
    case SDL_SCANCODE_KP_9: return '3';
    case SDL_SCANCODE_KP_4: return '4';
    case SDL_SCANCODE_KP_5: return '5';
    case SDL_SCANCODE_KP_6: return '6';
    case SDL_SCANCODE_KP_1: return '7';
    case SDL_SCANCODE_KP_2: return '8';
    case SDL_SCANCODE_KP_3: return '9';
    // The arrows send the digits lying in their direction on that keypad, so up is '2', the middle
    // of its top row.
    case SDL_SCANCODE_UP: return '2';
    case SDL_SCANCODE_DOWN: return '8';
    case SDL_SCANCODE_LEFT: return '4';
    case SDL_SCANCODE_RIGHT: return '6';
    case SDL_SCANCODE_SPACE: return '5';
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER: return KeySelect;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE: return KeyBack;
    case SDL_SCANCODE_PAGEUP: return KeyCursorUp;
    case SDL_SCANCODE_PAGEDOWN: return KeyCursorDown;
    default: return NoCode;
    }
}

uint16_t buttonCode(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return '5';
    case SDL_CONTROLLER_BUTTON_START: return KeySelect;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return KeyBack;
    default: return NoCode;
    }
}

}  // namespace desktop
