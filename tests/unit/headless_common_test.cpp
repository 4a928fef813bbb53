// What the ports share: palettes, the scaled PNG of a display, the frame hash.
#include <gtest/gtest.h>

#include <png.h>

#include <array>

#include "ports/common/frame_hash.h"
#include "ports/common/palette.h"
#include "ports/common/png.h"
#include "support.h"

namespace {

std::array<uint8_t, DisplayBytes> stripes() {
    std::array<uint8_t, DisplayBytes> d{};
    // The display is 96 wide, a multiple of 4, so a pixel's level depends on its column alone and
    // is the same in each row.
    for (int i = 0; i < DisplayBytes; ++i) d[std::size_t(i)] = uint8_t((i % DisplayWidth) % 4);
    return d;
}

TEST(PortsCommon, PalettesAreNamedAndRunDarkToBright) {
    ASSERT_NE(ports::findPalette("grey"), nullptr);
    ASSERT_NE(ports::findPalette("lcd"), nullptr);
    EXPECT_EQ(ports::findPalette("nope"), nullptr);
    EXPECT_EQ(ports::defaultPalette().name, "grey");
    EXPECT_NE(ports::paletteNames().find("lcd"), std::string::npos);
    for (const ports::Palette& p : ports::palettes()) {
        for (int v = 1; v < 4; ++v) {
            // Whole-number weights that favour green are enough, since only the order counts. The
            // comparison is strict, so two equally bright levels fail.
            auto luma = [&](int k) { return 2 * p.levels[k].r + 5 * p.levels[k].g + p.levels[k].b; };
            EXPECT_LT(luma(v - 1), luma(v)) << p.name << " level " << v;
        }
    }
}

TEST(PortsCommon, FrameHashIsFnv1a64OfTheDisplay) {
    std::array<uint8_t, DisplayBytes> d{};
    // FNV-1a of 8832 zero bytes, worked out independently of frameHash.
    uint64_t expected = 0xCBF29CE484222325ull;
    // FNV-1a XORs each byte in and then multiplies. XOR with zero changes nothing, so only the
    // multiplications remain.
    for (int i = 0; i < DisplayBytes; ++i) expected *= 0x100000001B3ull;
    EXPECT_EQ(ports::frameHash(device::Display(d)), expected);
    EXPECT_EQ(ports::hashHex(0x0123456789ABCDEFull), "0123456789abcdef");
    EXPECT_EQ(ports::hashHex(0), "0000000000000000");
    // Changing the very last byte shows that the hash reads to the end of the display.
    d[DisplayBytes - 1] = 1;
    EXPECT_NE(ports::frameHash(device::Display(d)), expected);
}

TEST(PortsCommon, RgbaScalesEveryPixelIntoASquare) {
    auto d = stripes();
    const ports::Palette& lcd = *ports::findPalette("lcd");
    const auto rgba = ports::toRgba(device::Display(d), lcd, 3);
    // Each display pixel becomes 3 x 3 pixels of four bytes.
    ASSERT_EQ(rgba.size(), std::size_t(DisplayBytes) * 9 * 4);
    const std::size_t width = DisplayWidth * 3;
    // The samples lie on both sides of the first pixel boundary, between 2 and 3, and at the far
    // corner: 92 * 3 - 1 = 275 and 96 * 3 - 1 = 287. Column 287 comes from display column 95,
    // level 95 % 4 = 3.
    for (std::size_t y : {0u, 2u, 3u, 275u})
        for (std::size_t x : {0u, 2u, 3u, 5u, 287u}) {
            const uint8_t* p = &rgba[(y * width + x) * 4];
            const ports::Rgb c = lcd.levels[(x / 3) % 4];
            EXPECT_EQ(ports::Rgb(p[0], p[1], p[2]), c) << x << "," << y;
            EXPECT_EQ(p[3], 255);
        }
}

TEST(PortsCommon, PngReadsBackAtTheScaledSize) {
    test::Workspace ws;
    auto d = stripes();
    d[0] = 7;  // out of range: shown as the brightest level
    const ports::Palette& grey = ports::defaultPalette();
    const auto path = ws.path() / "frame.png";
    std::string error;
    ASSERT_TRUE(ports::writePng(path, device::Display(d), grey, 2, &error)) << error;

    png_image image{};
    // libpng's simplified reader needs the version set in an otherwise zeroed structure before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 192u);
    EXPECT_EQ(image.height, 184u);
    // Has to be set before PNG_IMAGE_SIZE, which takes the bytes per pixel from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[std::size_t((y * 192 + x) * 3)];
        return ports::Rgb(p[0], p[1], p[2]);
    };
    // Halving the coordinates gives the display pixel: (1, 1) is the out-of-range pixel 0, (2, 0)
    // is column 1, and (5, 183) is column 2 of the last row, 91.
    EXPECT_EQ(at(1, 1), grey.levels[3]);
    EXPECT_EQ(at(2, 0), grey.levels[1]);
    EXPECT_EQ(at(5, 183), grey.levels[2]);

    EXPECT_FALSE(ports::writePng(ws.path() / "missing" / "frame.png", device::Display(d), grey, 1, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
