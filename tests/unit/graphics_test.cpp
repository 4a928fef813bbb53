// The blitter's clipping and packing, the inversion, and the random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "device/device.h"
#include "graphics/graphics.h"
#include "support.h"

namespace {

// Packs rows of pixel values into a Sprite.
std::vector<uint8_t> makeSprite(int height, int width, const std::vector<uint8_t>& pixels) {
    // The layout is height, width, then four pixels a byte, running on from row to row without
    // padding. Pixel 5 goes into sprite[3], shifted left by 2. The bytes must start at zero
    // because the pixels are ORed in.
    std::vector<uint8_t> sprite(std::size_t(spriteBytes(height, width)), 0);
    sprite[0] = uint8_t(height);
    sprite[1] = uint8_t(width);
    for (std::size_t j = 0; j < pixels.size(); ++j) sprite[2 + j / 4] |= uint8_t(pixels[j] << (2 * (j % 4)));
    return sprite;
}

// A 16 x 16 sprite whose pixel (c, r) is 1 + (c + r) % 3, never transparent.
std::vector<uint8_t> patternSprite() {
    // The value changes with each step along a row or a column, so a picture shifted by one pixel
    // either way fails the comparison.
    std::vector<uint8_t> pixels;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) pixels.push_back(uint8_t(1 + (c + r) % 3));
    return makeSprite(16, 16, pixels);
}

class Graphics : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests draw straight into the device's display memory without booting it. Both
        // buffers start at zero, so a nonzero pixel must come from the test itself.
        DisplayBuffer = dev.displayMemory();
        std::fill(BackBuffer, BackBuffer + DisplayBytes, 0);
        std::fill(DisplayBuffer, DisplayBuffer + DisplayBytes, 0);
    }
    // Must stay declared before dev: members are built in this order, and dev's options come from
    // ws.
    test::Workspace ws;
    device::Device dev{ws.options()};
};

TEST_F(Graphics, PackingPutsTheFirstPixelInTheLowBits) {
    // 0xE4 holds pixels 0, 1, 2, 3; a 3 x 3 sprite's second row starts in bits 6-7.
    const uint8_t sprite[] = {3, 3, 0xE4, 0x1B, 0x02};
    // A two-bit pixel is never 4, so no pixel counts as transparent here and the zeros are drawn
    // too.
    blitSprite(0, 0, sprite, 4, 0);
    // 0x1B holds 3, 2, 1, 0 and 0x02 begins with 2, so the nine pixels run 0 1 2, 3 3 2, 1 0 2.
    const uint8_t expected[3][3] = {{0, 1, 2}, {3, 3, 2}, {1, 0, 2}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(BackBuffer[r * 96 + c], expected[r][c]) << r << "," << c;
    EXPECT_EQ(BackBuffer[3], 0);
    EXPECT_EQ(BackBuffer[3 * 96], 0);
}

TEST_F(Graphics, ClippingShowsExactlyTheVisiblePartUnshifted) {
    const auto sprite = patternSprite();
    struct Case {
        int x, y;
    };
    // The cases cross each edge, and two of them a corner. At (-15, 91) a single pixel is left:
    // sprite column 15, row 0, value 1 + 15 % 3 = 1, at the display's bottom left.
    const Case cases[] = {{-4, 0}, {0, 84}, {88, -5}, {-15, 91}, {90, 40}, {40, -15}};
    for (const auto& c : cases) {
        std::fill(DisplayBuffer, DisplayBuffer + DisplayBytes, 0);
        blitSprite(c.x, c.y, sprite.data(), 0, 1);
        for (int py = 0; py < 92; ++py)
            for (int px = 0; px < 96; ++px) {
                // Position inside the sprite. With x = -4, display column 0 must show sprite
                // column 4, value 1 + 4 % 3 = 2, and not sprite column 0.
                const int sc = px - c.x, sr = py - c.y;
                const bool inside = sc >= 0 && sc < 16 && sr >= 0 && sr < 16;
                const int want = inside ? 1 + (sc + sr) % 3 : 0;
                ASSERT_EQ(DisplayBuffer[py * 96 + px], want) << "sprite at " << c.x << "," << c.y;
            }
    }
}

TEST_F(Graphics, SpritesWhollyOffScreenOrEmptyChangeNothing) {
    const auto sprite = patternSprite();
    // The first four places only just miss: a 16-wide sprite at x = -16 ends at column -1.
    const int places[][2] = {{96, 0}, {0, 92}, {-16, 0}, {0, -16}, {200, 200}, {-1000, 5}};
    for (const auto& p : places) blitSprite(p[0], p[1], sprite.data(), 0, 0);
    // These arrays are a header and nothing more, so the blitter must not read pixel data when
    // either size is 0.
    const uint8_t empty[][2] = {{0, 16}, {16, 0}};
    for (const auto& e : empty) blitSprite(10, 10, e, 9, 0);
    EXPECT_TRUE(std::all_of(BackBuffer, BackBuffer + DisplayBytes, [](uint8_t v) { return v == 0; }));
}

TEST_F(Graphics, TransparentValueSkipsOnlyItsPixels) {
    const auto sprite = makeSprite(1, 4, {0, 1, 2, 3});
    std::fill(DisplayBuffer, DisplayBuffer + 4, 2);
    blitSprite(0, 0, sprite.data(), 0, 1);
    EXPECT_EQ((std::array<uint8_t, 4>{DisplayBuffer[0], DisplayBuffer[1], DisplayBuffer[2], DisplayBuffer[3]}),
              (std::array<uint8_t, 4>{2, 1, 2, 3}));
    std::fill(DisplayBuffer, DisplayBuffer + 4, 2);
    blitSprite(0, 0, sprite.data(), 4, 1);  // above 3: every pixel opaque
    EXPECT_EQ(DisplayBuffer[0], 0);
    // With 2 as the transparent value, pixel 1 is drawn and pixel 2 leaves the zero from SetUp.
    blitSprite(0, 1, sprite.data(), 2, 0);  // layer 0 is the BackBuffer
    EXPECT_EQ(BackBuffer[96 + 1], 1);
    EXPECT_EQ(BackBuffer[96 + 2], 0);
}

TEST_F(Graphics, InversionMapsEachLevelAndUndoesItself) {
    for (int k = 0; k < DisplayBytes; ++k) DisplayBuffer[k] = uint8_t(k % 4);
    // The arguments are first row, last row, first column, last column, with both ends included.
    invertRegion(10, 20, 5, 7);
    for (int row = 0; row < 92; ++row)
        for (int column = 0; column < 96; ++column) {
            const int k = row * 96 + column, v = k % 4;
            const bool inside = row >= 10 && row <= 20 && column >= 5 && column <= 7;
            ASSERT_EQ(DisplayBuffer[k], inside ? 3 - v : v) << row << "," << column;
        }
    invertRegion(10, 20, 5, 7);
    for (int k = 0; k < DisplayBytes; ++k) ASSERT_EQ(DisplayBuffer[k], k % 4);
    std::fill(DisplayBuffer, DisplayBuffer + DisplayBytes, 3);
    invertRegion(0, 91, 0, 95);
    EXPECT_TRUE(std::all_of(DisplayBuffer, DisplayBuffer + DisplayBytes, [](uint8_t v) { return v == 0; }));
}

// A rectangle reaching past the display (a bar placed by a damaged cursor)
// inverts only the part on it, and one wholly off it nothing.
TEST_F(Graphics, InversionClipsToTheDisplay) {
    for (int k = 0; k < DisplayBytes; ++k) DisplayBuffer[k] = uint8_t(k % 4);
    // Only rows 88 to 91 may change. Unclipped, column -5 of row 88 would be index 8443, which is
    // column 91 of row 87.
    invertRegion(88, 97, -5, 100);
    invertRegion(-1300, -1291, 44, 92);
    invertRegion(30, 40, 96, 200);
    for (int row = 0; row < 92; ++row)
        for (int column = 0; column < 96; ++column) {
            const int k = row * 96 + column, v = k % 4;
            ASSERT_EQ(DisplayBuffer[k], row >= 88 ? 3 - v : v) << row << "," << column;
        }
}

TEST(Random, KnownVectors) {
    RandomState = 0;
    // The state becomes state * 214013 + 2531011 modulo 2^32, and the result is its upper 16 bits
    // modulo n. From 0 the state is 0x00269EC3, whose upper half is 38. The next upper half is
    // 7719, and 7719 % 9 = 6.
    EXPECT_EQ(randomBelow(76), 38u);
    EXPECT_EQ(RandomState, 0x00269EC3u);
    EXPECT_EQ(randomBelow(9), 6u);
    EXPECT_EQ(randomBelow(5), 1u);

    RandomState = 1;
    EXPECT_EQ(randomBelow(65536), 41u);
    // The second upper half is 51235. Keeping only 15 bits would give 18467, so this shows that
    // all 16 are used.
    EXPECT_GE(randomBelow(65536), 32768u);

    // n = 1 still advances; n = 0 (a wrapped level) returns without dividing.
    RandomState = 7;
    const uint32_t next = 7u * 214013u + 2531011u;
    EXPECT_EQ(randomBelow(1), 0u);
    EXPECT_EQ(RandomState, next);
    // Only the state is checked afterwards; the value returned for n = 0 is left open.
    randomBelow(0);
    EXPECT_EQ(RandomState, next * 214013u + 2531011u);
}

TEST(Random, SeedComesFromTheTickCount) {
    test::Workspace ws;
    device::Device dev(ws.options(0xCAFEF00D));
    // RandomState is global, so it is set first to keep an earlier test's value from passing for
    // the seed.
    RandomState = RandomInitialState;
    seedRandom();
    EXPECT_EQ(RandomState, 0xCAFEF00Du);
}

}  // namespace
