// The core's picture: each pixel the palette's colour of its level, whichever
// way the processor converts it, and a row converted again only when it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include "ports/libretro/picture.h"

namespace {

using libretro::Colours;
using libretro::Picture;
using Display = std::array<uint8_t, DisplayBytes>;

const Colours Palette{0x00e0f8d0, 0x0088c070, 0x00346856, 0x00081820};

uint32_t colourOf(uint8_t level) { return Palette[level < 3 ? level : 3]; }

// Converts with both ways from the same start and holds them to each other
// and to the plain table.
struct Both {
    Display convertedFast{}, convertedPlain{};
    Picture fast{}, plain{};

    void convert(const Display& display, bool all) {
        libretro::convertChangedRows(display, convertedFast, fast, Palette, all);
        libretro::convertChangedRowsPortably(display, convertedPlain, plain, Palette, all);
        ASSERT_EQ(fast, plain);
        ASSERT_EQ(convertedFast, display);
        ASSERT_EQ(convertedPlain, display);
    }
};

TEST(LibretroPicture, EveryLevelAndEveryByteGivesItsColourBothWays) {
    Display display{};
    // Every byte value in every column: a level above 3 shows as level 3.
    for (std::size_t i = 0; i < display.size(); ++i) display[i] = uint8_t(i * 7 + i / DisplayWidth);
    Both both;
    both.convert(display, true);
    for (std::size_t i = 0; i < display.size(); ++i) ASSERT_EQ(both.fast[i], colourOf(display[i])) << i;
}

TEST(LibretroPicture, OnlyTheRowsThatChangedAreConverted) {
    std::mt19937 random(29);
    Display display{};
    for (uint8_t& v : display) v = uint8_t(random() % 4);
    Both both;
    both.convert(display, true);
    // One pixel changes at a time, at a row's ends and on both sides of a
    // vector's edge; the picture is first filled with what the converter never
    // makes, so that a row converted again shows.
    constexpr uint32_t Untouched = 0xdeadbeef;
    const struct {
        std::size_t row, column;
    } changes[] = {{0, 0}, {0, DisplayWidth - 1}, {45, 31}, {45, 32}, {DisplayHeight - 1, DisplayWidth - 1}};
    for (auto [row, column] : changes) {
        both.fast.fill(Untouched);
        both.plain.fill(Untouched);
        display[row * DisplayWidth + column] ^= 1;
        both.convert(display, false);
        for (std::size_t i = 0; i < display.size(); ++i)
            ASSERT_EQ(both.fast[i], i / DisplayWidth == row ? colourOf(display[i]) : Untouched) << row << " " << i;
    }
    // Nothing changed: nothing converted; all of it when asked.
    both.fast.fill(Untouched);
    both.plain.fill(Untouched);
    both.convert(display, false);
    EXPECT_EQ(std::count(both.fast.begin(), both.fast.end(), Untouched), DisplayBytes);
    both.convert(display, true);
    for (std::size_t i = 0; i < display.size(); ++i) ASSERT_EQ(both.fast[i], colourOf(display[i])) << i;
}

}  // namespace
