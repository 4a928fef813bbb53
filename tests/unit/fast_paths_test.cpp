// The blitter and the device's text drawing against plain per-pixel versions
// of their rules, over sizes, edges, clipping and transparent values: the fast
// paths must write exactly the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "device/device.h"
#include "device/font.h"
#include "graphics/graphics.h"
#include "support.h"

namespace {

// Every pixel in turn, clipped one by one.
void referenceBlit(uint8_t* target, int64_t x, int64_t y, const uint8_t* sprite, uint8_t transparent) {
    // A sprite begins with its height, then its width, one byte each.
    const int height = sprite[0], width = sprite[1];
    // The 64-bit coordinates keep the sum from overflowing when x or y is near INT32_MAX.
    for (int64_t py = y; py < y + height; ++py)
        for (int64_t px = x; px < x + width; ++px) {
            const uint8_t v = test::spritePixel(sprite, int(px - x), int(py - y));
            if (px >= 0 && px < DisplayWidth && py >= 0 && py < DisplayHeight && v != transparent)
                target[py * DisplayWidth + px] = v;
        }
}

// Bit 0 of a glyph row is its leftmost column. Reading the text as unsigned char keeps a byte such
// as 0xFF at 255 rather than -1 when it selects a glyph.
void referenceText(uint8_t* display, int64_t x, int64_t y, const std::string& text, uint8_t ink) {
    for (unsigned char c : text) {
        const auto& g = device::font::glyph(c);
        for (int row = 0; row < device::font::GlyphRows; ++row)
            for (int column = 0; column < g.width; ++column) {
                const int64_t px = x + column, py = y + row;
                if ((g.rows[std::size_t(row)] >> column & 1) && px >= 0 && px < DisplayWidth && py >= 0 &&
                    py < DisplayHeight)
                    display[py * DisplayWidth + px] = ink;
            }
        // One blank column follows each glyph. The position moves on even when the glyph was off
        // the screen, so text clipped at the left keeps its place.
        x += g.width + 1;
    }
}

class FastPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // The blitter and the inversion are checked through DisplayBuffer, so it must point at
        // this device's memory before a test draws.
        DisplayBuffer = dev.displayMemory();
        for (auto& b : noise) b = uint8_t(random());
    }

    // Both buffers and their expected copies start with noise, values 0 to 255.
    void fillNoise() {
        // The two buffers get different halves of the noise, and their copies the same halves. A
        // test calls this before each drawing, so that nothing is left over from the one before.
        std::copy(noise.begin(), noise.begin() + DisplayBytes, BackBuffer);
        std::copy(noise.begin() + DisplayBytes, noise.end(), DisplayBuffer);
        std::copy(noise.begin(), noise.begin() + DisplayBytes, expectedBack.begin());
        std::copy(noise.begin() + DisplayBytes, noise.end(), expectedDisplay.begin());
    }

    // Compares both buffers in full, so a write to the wrong layer or outside the clipped area
    // fails as well as a wrong pixel.
    bool buffersMatch() const {
        return std::equal(expectedBack.begin(), expectedBack.end(), BackBuffer) &&
               std::equal(expectedDisplay.begin(), expectedDisplay.end(), DisplayBuffer);
    }

    test::Workspace ws;
    device::Device dev{ws.options()};
    // The fixed seed gives the same noise, sprites and places in every run, so a failure can be
    // repeated.
    std::mt19937 random{20261220};
    std::array<uint8_t, 2 * DisplayBytes> noise{};
    std::array<uint8_t, DisplayBytes> expectedBack{}, expectedDisplay{};
};

// Places around every edge for a sprite of the given size, and a few far away.
std::vector<int32_t> placesAlong(int size, int screen) {
    // For size 21, -21 is wholly off the screen and -20 leaves one column; at the far side screen
    // - size just fits and screen - 1 leaves one. The values near INT32_MAX catch a position plus
    // size worked out in 32 bits.
    std::vector<int32_t> places{INT32_MIN, -1000, -size - 1, -size, -size + 1, -7, -4, -3, -2, -1, 0, 1, 2, 3, 5,
                                screen / 2, screen - size - 1, screen - size, screen - size + 1, screen - 3,
                                screen - 1, screen, screen + 1, 1000, INT32_MAX - 300, INT32_MAX};
    return places;
}

TEST_F(FastPaths, BlitterWritesWhatThePerPixelRuleWrites) {
    const uint8_t transparents[] = {0, 1, 2, 3, 4, 255};
    int mismatches = 0;
    // A height or width of 0 is included: such a sprite has no pixels and must change nothing.
    for (int height = 0; height <= 13; ++height)
        for (int width = 0; width <= 21; ++width) {
            // Sized exactly, so that a read past the sprite's last byte is caught by the sanitizer.
            std::vector<uint8_t> sprite(std::size_t(spriteBytes(height, width)));
            sprite[0] = uint8_t(height);
            sprite[1] = uint8_t(width);
            for (std::size_t i = 2; i < sprite.size(); ++i) sprite[i] = uint8_t(random());
            const auto xs = placesAlong(width, DisplayWidth), ys = placesAlong(height, DisplayHeight);
            for (int trial = 0; trial < 60; ++trial) {
                const int32_t x = xs[random() % xs.size()], y = ys[random() % ys.size()];
                const uint8_t transparent = transparents[random() % std::size(transparents)];
                const uint8_t layer = uint8_t(random() % 3);
                fillNoise();
                // Layer 0 goes to the back buffer, layers 1 and 2 both to the display.
                referenceBlit(layer == 0 ? expectedBack.data() : expectedDisplay.data(), x, y, sprite.data(),
                              transparent);
                blitSprite(x, y, sprite.data(), transparent, layer);
                // mismatches goes up only when the buffers differ. Just the first five are
                // described, and the check after the loops fails on the total.
                if (!buffersMatch() && ++mismatches <= 5)
                    ADD_FAILURE() << height << " x " << width << " at (" << x << ", " << y << "), transparent "
                                  << int(transparent) << ", layer " << int(layer);
            }
        }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FastPaths, EveryPictureAtEveryColumnAndRowNearTheEdges) {
    const Sprite* pictures[] = {bannerSprite(TitleLogo), backdropSprite(HorizonBackdrop), UfoSprite,
                                playerSprite(2)};
    for (const Sprite* picture : pictures) {
        for (int32_t x = -int32_t(picture[1]) - 1; x <= DisplayWidth; ++x) {
            const int32_t y = (x * 7) % (DisplayHeight + picture[0]) - picture[0];
            fillNoise();
            referenceBlit(expectedDisplay.data(), x, y, picture, 0);
            blitSprite(x, y, picture, 0, 1);
            ASSERT_TRUE(buffersMatch()) << int(picture[0]) << " x " << int(picture[1]) << " at (" << x << ", " << y
                                        << ")";
        }
    }
}

TEST_F(FastPaths, InversionIsThreeMinusEveryByteOfTheRectangle) {
    // Bytes of every value, so that a borrow leaking from one byte into the next shows.
    for (int firstColumn = 0; firstColumn < DisplayWidth; firstColumn += 1 + firstColumn % 5)
        for (int lastColumn = firstColumn; lastColumn < DisplayWidth; lastColumn += 1 + lastColumn % 7) {
            // The rows vary with the columns: firstColumn 30 and lastColumn 30 give firstRow 90 %
            // 80 = 10 and lastRow 10 + 30 % 12 = 16.
            const int firstRow = (firstColumn * 3) % 80, lastRow = firstRow + lastColumn % 12;
            fillNoise();
            for (int row = firstRow; row <= lastRow; ++row)
                for (int column = firstColumn; column <= lastColumn; ++column) {
                    uint8_t& v = expectedDisplay[std::size_t(row * DisplayWidth + column)];
                    // Unsigned wrap-around is part of the rule: 5 becomes 254, not a clamped 0.
                    v = uint8_t(3 - v);
                }
            // Rows come before columns here, and both ends are included.
            invertRegion(firstRow, lastRow, firstColumn, lastColumn);
            ASSERT_TRUE(buffersMatch()) << "rows " << firstRow << ".." << lastRow << ", columns " << firstColumn
                                        << ".." << lastColumn;
        }
}

TEST_F(FastPaths, TextDrawsWhatThePerPixelRuleDraws) {
    // Every printable byte, a few that have no glyph, and the HUD's texts.
    std::vector<std::string> texts{"score: 12345", "lifes: -1", "", " ", "\x01\x7f\xff", "%%%", "WWWWWWWWWWWWWWWWWWWWWWW"};
    std::string all;
    for (int c = 0x20; c < 0x7F; ++c) all += char(c);
    // The 95 printable characters make four pieces of 23 and a last one of 3.
    for (std::size_t at = 0; at < all.size(); at += 23) texts.push_back(all.substr(at, 23));
    const int64_t places[][2] = {{0, 86}, {65, 86}, {-200, 0}, {INT32_MIN, 10}, {INT32_MAX, 10}, {10, INT32_MIN}};
    for (const auto& text : texts) {
        // Glyphs are 6 rows high: y = -7 hides them wholly, -4 leaves two rows and -1 leaves five.
        for (int64_t y = -7; y <= DisplayHeight; y += 3)
            for (int64_t x = -60; x <= DisplayWidth; x += 5) {
                fillNoise();
                referenceText(expectedDisplay.data(), x, y, text, 0);
                device::font::draw(std::span<uint8_t, DisplayBytes>(DisplayBuffer, DisplayBytes), x, y, text, 0);
                ASSERT_TRUE(buffersMatch()) << '"' << text << "\" at (" << x << ", " << y << ")";
            }
        for (const auto& p : places) {
            fillNoise();
            // Ink 2 instead of 0 shows that draw uses the value it is given.
            referenceText(expectedDisplay.data(), p[0], p[1], text, 2);
            device::font::draw(std::span<uint8_t, DisplayBytes>(DisplayBuffer, DisplayBytes), p[0], p[1], text, 2);
            ASSERT_TRUE(buffersMatch()) << '"' << text << "\" at (" << p[0] << ", " << p[1] << ")";
        }
    }
}

}  // namespace
