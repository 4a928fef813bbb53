/*
 * Checks the generated program icon by its pixels and its size. The first test samples chosen
 * points of one scaled icon against fixed colours; the second checks at several scales that the
 * dimensions and the pixel count agree.
 */
#include "ports/common/icon.h"

#include <gtest/gtest.h>

// The UFO, 8 x 8, scaled 4 times in the lcd palette (whose level 0 is not
// black, so a transparent pixel cannot pass for a dark one):
//   ...+....   dome
//   ..+##+..
//   .+####+.
//   #-#-#-#-   lights
//   ++++++++
//   .------.
//   ..----..
//   .+....+.   feet
TEST(DesktopIcon, IsTheUfoScaledUpOnATransparentGround) {
    const ports::Icon icon = ports::ufoIcon(4, *ports::findPalette("lcd"));
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.argb.size(), 32u * 32u);
    // The top byte is the alpha: 0 is fully transparent, FF opaque.
    constexpr uint32_t Clear = 0, Dim = 0xFF4A5E3C, Mid = 0xFF8CA072, Bright = 0xFFC6D4A4;
    struct Case {
        int x, y;
        uint32_t argb;
        const char* what;
    };
    // Dividing by the scale of 4 gives the icon pixel: x 12 to 15 is column 3, the dome, and 16 is
    // already column 4. Points on both sides of such an edge catch a shift by one.
    const Case cases[] = {
        {0, 0, Clear, "top left corner, sky"},   {12, 0, Mid, "dome, first icon pixel"},
        {15, 3, Mid, "dome, last icon pixel"},   {11, 3, Clear, "sky left of the dome"},
        {16, 0, Clear, "sky right of the dome"}, {0, 12, Bright, "first light"},
        {3, 15, Bright, "first light, last icon pixel"}, {4, 12, Dim, "between the lights"},
        {31, 16, Mid, "right end of the rim"},   {4, 28, Mid, "left foot"},
        {7, 31, Mid, "left foot, last icon pixel"}, {3, 31, Clear, "sky beside the foot"},
        {31, 31, Clear, "bottom right corner, sky"},
    };
    for (const Case& c : cases) EXPECT_EQ(icon.argb[std::size_t(c.y * icon.width + c.x)], c.argb) << c.what;
}

TEST(DesktopIcon, SizeFollowsTheScale) {
    for (int scale : {1, 3, 16}) {
        const ports::Icon icon = ports::ufoIcon(scale, *ports::findPalette("grey"));
        EXPECT_EQ(icon.width, 8 * scale);
        EXPECT_EQ(icon.height, 8 * scale);
        // At scale 3 the icon is 24 by 24, so 64 * 9 = 576 pixels.
        EXPECT_EQ(icon.argb.size(), std::size_t(64 * scale * scale));
    }
}
