// The LCD look: the ghost's trail fades to the still picture, shades map onto
// the palette, and the grid darkens exactly the last row and column of each
// display pixel from scale 3 up.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ports/common/lcd.h"

namespace {

using Frame = std::array<uint8_t, DisplayBytes>;

Frame frameWith(std::initializer_list<std::pair<int, uint8_t>> pixels) {
    Frame f{};
    for (auto [i, v] : pixels) f[std::size_t(i)] = v;
    return f;
}

TEST(Lcd, GhostShowsTheFirstFrameAsItIsThenFadesHalfWayEachFrame) {
    ports::Ghost ghost;
    ports::Shades shown;
    ghost.add(frameWith({{0, 3}, {1, 1}}), shown);
    EXPECT_EQ(shown[0], 255);
    EXPECT_EQ(shown[1], 85);
    EXPECT_TRUE(ghost.settled());
    // The sprite moves from pixel 0 to pixel 2: a trail behind it, a rise ahead of it.
    const Frame moved = frameWith({{2, 3}, {1, 1}});
    std::vector<int> trail, rise;
    for (int frame = 0; frame < 12; ++frame) {
        ghost.add(moved, shown);
        trail.push_back(shown[0]);
        rise.push_back(shown[2]);
        EXPECT_EQ(shown[1], 85) << "a pixel that does not change is shown as it is";
    }
    EXPECT_EQ(trail[0], 127);
    EXPECT_EQ(rise[0], 128);
    for (std::size_t k = 1; k < trail.size(); ++k) {
        EXPECT_LE(trail[k], trail[k - 1]);
        EXPECT_GE(rise[k], rise[k - 1]);
    }
    // A still picture is reached exactly, within a handful of frames.
    EXPECT_EQ(trail[8], 0);
    EXPECT_EQ(rise[8], 255);
    EXPECT_TRUE(ghost.settled());
    ghost.reset();
    ghost.add(frameWith({{0, 3}}), shown);
    EXPECT_EQ(shown[0], 255) << "after a reset (a restored state) no trail is drawn";
    EXPECT_EQ(shown[2], 0);
}

TEST(Lcd, GhostIsNotSettledWhileATrailFades) {
    ports::Ghost ghost;
    ports::Shades shown;
    ghost.add(frameWith({{5, 3}}), shown);
    ghost.add(frameWith({}), shown);
    EXPECT_FALSE(ghost.settled());
}

TEST(Lcd, ShadesMixBetweenThePaletteLevels) {
    const ports::Palette& grey = *ports::findPalette("grey");
    const ports::Palette& lcd = *ports::findPalette("lcd");
    for (int level = 0; level < 4; ++level) {
        EXPECT_EQ(ports::shadeColour(lcd, uint8_t(level * 85)), lcd.levels[std::size_t(level)]);
    }
    EXPECT_EQ(ports::shadeColour(grey, 128), (ports::Rgb{0x80, 0x80, 0x80}));
    EXPECT_EQ(ports::shadeColour(grey, 42), (ports::Rgb{42, 42, 42}));
    ports::Shades shades;
    ports::shadesOf(frameWith({{0, 7}, {1, 2}}), shades);
    EXPECT_EQ(shades[0], 255) << "values above 3 are shown as 3";
    EXPECT_EQ(shades[1], 170);
}

// The picture of one display row region at a scale, pixel (x, y) of the output.
struct Scaled {
    int scale;
    std::vector<uint8_t> rgba;
    uint8_t red(int x, int y) const { return rgba[(std::size_t(y) * DisplayWidth * std::size_t(scale) + std::size_t(x)) * 4]; }
};

Scaled scaled(const Frame& frame, int scale) {
    std::array<uint8_t, ports::RgbaFrameBytes> one;
    ports::toRgba(frame, *ports::findPalette("grey"), one);
    Scaled s{scale, std::vector<uint8_t>(ports::RgbaFrameBytes * std::size_t(scale * scale))};
    ports::gridScale(one, scale, s.rgba);
    return s;
}

TEST(Lcd, GridDarkensTheLastRowAndColumnOfEachPixelFromScaleThree) {
    // A white pixel at (1, 1) beside a black one at (0, 1).
    const Frame frame = frameWith({{DisplayWidth + 1, 3}, {DisplayWidth + 2, 2}});
    for (int scale : {3, 4, 8}) {
        const Scaled s = scaled(frame, scale);
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
                const bool line = dx == scale - 1 || dy == scale - 1;
                EXPECT_EQ(s.red(scale + dx, scale + dy), line ? 191 : 255) << "scale " << scale << " at " << dx << "," << dy;
                EXPECT_EQ(s.red(2 * scale + dx, scale + dy), line ? 127 : 170);
                EXPECT_EQ(s.red(dx, scale + dy), 0) << "black stays black";
            }
        EXPECT_EQ(s.rgba[3], 255) << "alpha is kept";
    }
    for (int scale : {1, 2}) {
        const Scaled s = scaled(frame, scale);
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) EXPECT_EQ(s.red(scale + dx, scale + dy), 255) << "no grid at scale " << scale;
    }
}

TEST(Lcd, FilterNamesRoundTrip) {
    for (auto filter : {ports::Filter::None, ports::Filter::Ghost, ports::Filter::Grid})
        EXPECT_EQ(ports::findFilter(ports::filterName(filter)), filter);
    EXPECT_FALSE(ports::findFilter("blur"));
    EXPECT_EQ(ports::nextFilter(ports::Filter::Grid), ports::Filter::None);
    EXPECT_EQ(ports::filterNames(), "none, ghost, grid");
}

}  // namespace
