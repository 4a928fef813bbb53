#include "ports/common/icon.h"

#include <gtest/gtest.h>

#include "assets/assets.h"

TEST(DesktopIcon, IsTheUfoSpriteScaledUpWithItsBackgroundTransparent) {
    const ports::Palette& palette = *ports::findPalette("grey");
    const ports::Icon icon = ports::ufoIcon(4, palette);
    ASSERT_EQ(icon.width, UfoWidth * 4);
    ASSERT_EQ(icon.height, UfoHeight * 4);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const int index = (y / 4) * UfoWidth + x / 4;
            const int v = UfoSprite[2 + index / 4] >> (2 * (index % 4)) & 3;
            const uint32_t p = icon.argb[std::size_t(y * icon.width + x)];
            if (v == 0) {
                EXPECT_EQ(p >> 24, 0u);
            } else {
                const ports::Rgb c = palette.levels[std::size_t(v)];
                EXPECT_EQ(p, 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
            }
        }
}
