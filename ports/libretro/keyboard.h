// The keyboard in libretro's key names: the desktop program's key table
// (ports/desktop/input.cpp), the same keys giving the same handheld codes, but
// for the keys RetroArch keeps for itself (its letters, Space).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace libretro {

struct KeyBinding {
    unsigned retroKey;  // a RETROK_* value
    uint16_t code;      // the handheld code it sends
};

// The keys of the table, each a control of its own.
constexpr std::size_t KeyboardKeys = 28;
std::span<const KeyBinding, KeyboardKeys> keyboardTable();
// The key's place in the table, or -1 for a key the game does not use.
int keyboardIndex(unsigned retroKey);

}  // namespace libretro
