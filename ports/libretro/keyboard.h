// The keyboard in libretro's key names: the desktop program's key table
// (ports/desktop/input.cpp), the same keys giving the same handheld codes.
#pragma once

#include <cstdint>
#include <span>

namespace libretro {

struct KeyBinding {
    unsigned retroKey;  // a RETROK_* value
    uint16_t code;      // the handheld code it sends
};

std::span<const KeyBinding> keyboardTable();
// The key's place in the table, or -1 for a key the game does not use.
int keyboardIndex(unsigned retroKey);

}  // namespace libretro
