// The core's keyboard is the desktop program's: each key gives the same code.
#include <gtest/gtest.h>

#include <SDL_scancode.h>
#include <libretro.h>

#include <utility>
#include <vector>

#include "bindings.h"
#include "ports/common/held_keys.h"
#include "ports/libretro/keyboard.h"

namespace {

// The same physical key in both vocabularies.
// clang-format off
const std::vector<std::pair<unsigned, SDL_Scancode>> SameKeys = {
    {RETROK_1, SDL_SCANCODE_1}, {RETROK_2, SDL_SCANCODE_2}, {RETROK_3, SDL_SCANCODE_3},
    {RETROK_4, SDL_SCANCODE_4}, {RETROK_5, SDL_SCANCODE_5}, {RETROK_6, SDL_SCANCODE_6},
    {RETROK_7, SDL_SCANCODE_7}, {RETROK_8, SDL_SCANCODE_8}, {RETROK_9, SDL_SCANCODE_9},
    {RETROK_KP1, SDL_SCANCODE_KP_1}, {RETROK_KP2, SDL_SCANCODE_KP_2}, {RETROK_KP3, SDL_SCANCODE_KP_3},
    {RETROK_KP4, SDL_SCANCODE_KP_4}, {RETROK_KP5, SDL_SCANCODE_KP_5}, {RETROK_KP6, SDL_SCANCODE_KP_6},
    {RETROK_KP7, SDL_SCANCODE_KP_7}, {RETROK_KP8, SDL_SCANCODE_KP_8}, {RETROK_KP9, SDL_SCANCODE_KP_9},
    {RETROK_UP, SDL_SCANCODE_UP}, {RETROK_DOWN, SDL_SCANCODE_DOWN}, {RETROK_LEFT, SDL_SCANCODE_LEFT},
    {RETROK_RIGHT, SDL_SCANCODE_RIGHT}, {RETROK_RETURN, SDL_SCANCODE_RETURN},
    {RETROK_KP_ENTER, SDL_SCANCODE_KP_ENTER}, {RETROK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {RETROK_BACKSPACE, SDL_SCANCODE_BACKSPACE}, {RETROK_PAGEUP, SDL_SCANCODE_PAGEUP},
    {RETROK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    // Keys neither program uses.
    {RETROK_x, SDL_SCANCODE_X}, {RETROK_0, SDL_SCANCODE_0},
    {RETROK_KP0, SDL_SCANCODE_KP_0}, {RETROK_TAB, SDL_SCANCODE_TAB}, {RETROK_F1, SDL_SCANCODE_F1},
};
// clang-format on

// The desktop program's keys which the core leaves to the frontend: RetroArch
// has the letters as its own keys for the RetroPad, and Space toggles its
// fast-forward (held to fire, it would run the game on at full speed).
const std::vector<std::pair<unsigned, SDL_Scancode>> FrontendsKeys = {
    {RETROK_w, SDL_SCANCODE_W}, {RETROK_a, SDL_SCANCODE_A}, {RETROK_s, SDL_SCANCODE_S},
    {RETROK_d, SDL_SCANCODE_D}, {RETROK_z, SDL_SCANCODE_Z}, {RETROK_SPACE, SDL_SCANCODE_SPACE},
};

uint16_t desktopCode(const desktop::Bindings& bindings, SDL_Scancode scancode) {
    // A key bound to one of the desktop program's commands sends no handheld code.
    const desktop::Action* action = bindings.forKey(scancode, 0);
    return action && action->code != 0 ? action->code : ports::NoCode;
}

TEST(LibretroKeyboard, EveryKeyGivesTheDesktopProgramsCode) {
    const desktop::Bindings bindings = desktop::Bindings::defaults();
    std::size_t used = 0;
    for (auto [retroKey, scancode] : SameKeys) {
        const uint16_t desktop = desktopCode(bindings, scancode);
        const int index = libretro::keyboardIndex(retroKey);
        const uint16_t core = index < 0 ? ports::NoCode : libretro::keyboardTable()[std::size_t(index)].code;
        EXPECT_EQ(core, desktop) << "RETROK " << retroKey << ", scancode " << scancode;
        used += index >= 0;
    }
    // Every key of the core's table is among those compared.
    EXPECT_EQ(used, libretro::keyboardTable().size());
    for (auto [retroKey, scancode] : FrontendsKeys) {
        EXPECT_NE(desktopCode(bindings, scancode), ports::NoCode) << "scancode " << scancode;
        EXPECT_EQ(libretro::keyboardIndex(retroKey), -1) << "RETROK " << retroKey;
    }
}

TEST(LibretroKeyboard, EachKeyFindsItsOwnPlaceAndAnyOtherNumberNone) {
    const auto table = libretro::keyboardTable();
    for (std::size_t k = 0; k < table.size(); ++k) EXPECT_EQ(libretro::keyboardIndex(table[k].retroKey), int(k));
    for (unsigned other : {unsigned(RETROK_UNKNOWN), unsigned(RETROK_LAST), unsigned(RETROK_LAST) + 1, ~0u})
        EXPECT_EQ(libretro::keyboardIndex(other), -1) << other;
}

}  // namespace
