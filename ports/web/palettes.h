// Stand-in until the shared palettes land.
#pragma once
#include <array>
#include <cstdint>
namespace web {
using Palette = std::array<std::array<uint8_t, 3>, 4>;
inline const Palette& palette(uint32_t index) {
    static const Palette palettes[2] = {
        {{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}},
        {{{15, 56, 15}, {48, 98, 48}, {139, 172, 15}, {155, 188, 15}}},
    };
    // An index of 2 or more falls back to palette 0, so 5 gives the greys instead of reading past
    // the array.
    return palettes[index < 2 ? index : 0];
}
}
