#include "ports/libretro/keyboard.h"

#include <libretro.h>

#include <array>

#include "host/host.h"

namespace libretro {

namespace {

// Space is not here: RetroArch toggles fast-forward with it, so a player holding
// it to fire would run the game on at full speed. Fire is the RetroPad's B and A
// and the keyboard's 5s.
// clang-format off
constexpr std::array<KeyBinding, KeyboardKeys> Table = {{
    {RETROK_1, '1'}, {RETROK_2, '2'}, {RETROK_3, '3'}, {RETROK_4, '4'}, {RETROK_5, '5'},
    {RETROK_6, '6'}, {RETROK_7, '7'}, {RETROK_8, '8'}, {RETROK_9, '9'},
    // The keypad as the handheld lays it out: "1" "2" "3" on the top row.
    {RETROK_KP7, '1'}, {RETROK_KP8, '2'}, {RETROK_KP9, '3'},
    {RETROK_KP4, '4'}, {RETROK_KP5, '5'}, {RETROK_KP6, '6'},
    {RETROK_KP1, '7'}, {RETROK_KP2, '8'}, {RETROK_KP3, '9'},
    {RETROK_UP, '2'}, {RETROK_DOWN, '8'}, {RETROK_LEFT, '4'}, {RETROK_RIGHT, '6'},
    {RETROK_RETURN, KeySelect}, {RETROK_KP_ENTER, KeySelect},
    {RETROK_ESCAPE, KeyBack}, {RETROK_BACKSPACE, KeyBack},
    {RETROK_PAGEUP, KeyCursorUp}, {RETROK_PAGEDOWN, KeyCursorDown},
}};
// clang-format on

// Each key's place in the table by its RETROK_* value: the frontend is asked
// for every key every frame, and a search for each cost as much as a tick.
constexpr std::array<int8_t, RETROK_LAST> indexTable() {
    std::array<int8_t, RETROK_LAST> index{};
    index.fill(-1);
    for (std::size_t k = 0; k < Table.size(); ++k) index[Table[k].retroKey] = int8_t(k);
    return index;
}
constexpr std::array<int8_t, RETROK_LAST> Index = indexTable();

}  // namespace

std::span<const KeyBinding, KeyboardKeys> keyboardTable() { return Table; }

int keyboardIndex(unsigned retroKey) { return retroKey < Index.size() ? Index[retroKey] : -1; }

}  // namespace libretro
