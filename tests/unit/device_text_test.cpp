// The device's text: the format into 24 bytes of storage, and the pixel font
// with its clipping at every edge.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "device/device.h"
#include "device/font.h"
#include "device/text.h"
#include "support.h"

namespace {

using Screen = std::array<uint8_t, DisplayBytes>;

std::string format(const char* fmt, int32_t a = 0, int32_t b = 0) {
    HostText text;
    std::memset(text.storage, 'x', sizeof text.storage);
    const int32_t length = hostFormat(&text, fmt, a, b);
    EXPECT_LT(length, 24);
    EXPECT_EQ(text.storage[length], '\0');
    return std::string(text.storage, std::size_t(length));
}

class DeviceText : public ::testing::Test {
protected:
    test::Workspace ws;
    device::Device dev{ws.options()};

    Screen draw(int32_t x, int32_t y, const char* fmt, int32_t a = 0) {
        std::fill_n(dev.displayMemory(), DisplayBytes, 3);
        HostText text;
        hostFormat(&text, fmt, a);
        hostDrawText(nullptr, x, y, &text, 0);
        Screen s;
        std::copy_n(dev.displayMemory(), DisplayBytes, s.begin());
        return s;
    }
};

// "%d" and "%Nd" with the extreme arguments: padded on the left to N, never cut
// short of the whole number.
TEST_F(DeviceText, FormatsIntegersToTheirWidth) {
    struct Case {
        const char* format;
        int32_t first, second;
        const char* expected;
    };
    const Case cases[] = {
        {"%5d", 0, 0, "    0"},
        {"%5d", 99999, 0, "99999"},
        {"%5d", INT32_MAX, 0, "2147483647"},
        {"%5d", INT32_MIN, 0, "-2147483648"},
        {"%d", -128, 0, "-128"},
        {"%d", -1, 0, "-1"},
        {"%0d", 7, 0, "7"},
        {"n %d: %5d", 1, int32_t(UINT32_MAX), "n 1:    -1"},
        {"%d: %5d", 3, int32_t(0x80000000u), "3: -2147483648"},
        {"12345678901: %5d", INT32_MIN, 0, "12345678901: -2147483648"},
    };
    for (const Case& c : cases) {
        const std::string text = format(c.format, c.first, c.second);
        if (std::strlen(c.expected) <= 23) {
            EXPECT_EQ(text, c.expected) << c.format;
        } else {
            EXPECT_EQ(text, std::string(c.expected, 23)) << c.format;
        }
    }
}

// Every text cut to fit the 23 characters is counted, and only those: the
// replay suite and the soak require that the system's texts never are.
TEST_F(DeviceText, CountsEachTextCutToFitItsStorage) {
    struct Case {
        const char* format;
        int32_t first;
        bool cut;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvw", 0, false},  // 23 characters
        {"abcdefghijklmnopqrstuvwx", 0, true},  // 24
        {"abcdefghijklmnopqrstu%d", 42, false},
        {"abcdefghijklmnopqrstuv%d", 42, true},
        {"%23d", 1, false},
        {"%24d", 1, true},
        {"%99999999999d", 7, true},
        {"%5d%5d%5d%5d", 1, false},
        {"%5d%5d%5d%5d%5d", 1, true},
        {"%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%", 0, false},  // 23 '%'
        {"", 0, false},
    };
    for (const Case& c : cases) {
        const uint64_t before = device::textsCut();
        format(c.format, c.first);
        EXPECT_EQ(device::textsCut() - before, c.cut ? 1u : 0u) << c.format;
    }
}

TEST_F(DeviceText, FormatHandlesWhatIsNotOneOfItsConversions) {
    EXPECT_EQ(format("100%%"), "100%");
    EXPECT_EQ(format("%s %x %", 5), "%s %x %");
    EXPECT_EQ(format("%d %d %d", 1, 2), "1 2 0");  // no third argument
    EXPECT_EQ(format("%99999999999d", 7), std::string(22, ' ') + "7");
    EXPECT_EQ(format(nullptr), "");
    // Longer texts are cut at 23 characters, and the storage is never overrun.
    EXPECT_EQ(format("abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(format("%5d%5d%5d", 1, 2), "    1    2    0");
}

TEST_F(DeviceText, GlyphsCoverPrintableAsciiAreDistinctAndKeepToTheirRows) {
    const std::string descending = "gpqyj,;_$|";
    std::set<std::pair<int, std::array<uint8_t, 6>>> seen;
    for (int c = 0x21; c < 0x7F; ++c) {
        const auto& g = device::font::glyph(uint8_t(c));
        SCOPED_TRACE(std::string(1, char(c)));
        EXPECT_GE(g.width, 1);
        EXPECT_LE(g.width, 5);
        EXPECT_NE(g.rows, (std::array<uint8_t, 6>{})) << "a glyph without ink";
        EXPECT_EQ(g.rows[5] != 0, descending.find(char(c)) != std::string::npos) << "the descender row";
        EXPECT_TRUE(seen.insert({g.width, g.rows}).second) << "two characters look the same";
    }
    EXPECT_EQ(device::font::glyph(' ').rows, (std::array<uint8_t, 6>{}));
    // Digits and the blank share one advance, so "%5d" columns line up.
    for (char c : std::string("0123456789 ")) EXPECT_EQ(device::font::glyph(uint8_t(c)).width, 3) << c;
    // Bytes without a glyph of their own share one, different from every other.
    for (int c : {0x01, 0x7F, 0x80, 0xFF})
        EXPECT_EQ(&device::font::glyph(uint8_t(c)), &device::font::glyph(0x01));
    EXPECT_FALSE(seen.count({device::font::glyph(0x01).width, device::font::glyph(0x01).rows}));
}

TEST_F(DeviceText, InkIsZeroAndStaysInsideTheTextsCells) {
    const Screen s = draw(10, 20, "Wg@");
    const int width = device::font::textWidth("Wg@");
    int ink = 0;
    for (int i = 0; i < DisplayBytes; ++i) {
        const int x = i % DisplayWidth, y = i / DisplayWidth;
        if (s[std::size_t(i)] == 3) continue;
        EXPECT_EQ(s[std::size_t(i)], 0);
        EXPECT_TRUE(x >= 10 && x < 10 + width && y >= 20 && y < 26) << x << "," << y;
        ++ink;
    }
    EXPECT_GT(ink, 20);
}

// A text drawn anywhere shows exactly the part of its unclipped picture that
// lies on the screen: the top rows the scrolling screens use, -26 to 111, and
// columns off both sides.
TEST_F(DeviceText, ClippingShowsTheVisiblePartUnshiftedAtEveryEdge) {
    const char* text = "Long, long ago";
    const int width = device::font::textWidth(text);
    const Screen reference = draw(0, 0, text);
    auto expected = [&](int x0, int y0, int x, int y) -> uint8_t {
        const int64_t rx = int64_t(x) - x0, ry = int64_t(y) - y0;
        if (rx < 0 || rx >= width || ry < 0 || ry >= 6) return 3;
        return reference[std::size_t(ry * DisplayWidth + rx)];
    };
    auto check = [&](int x0, int y0) {
        const Screen s = draw(x0, y0, text);
        for (int y = 0; y < DisplayHeight; ++y)
            for (int x = 0; x < DisplayWidth; ++x)
                if (s[std::size_t(y * DisplayWidth + x)] != expected(x0, y0, x, y)) {
                    ADD_FAILURE() << "text at (" << x0 << ", " << y0 << "): pixel (" << x << ", " << y << ")";
                    return;
                }
    };
    for (int y0 = -26; y0 <= 111; ++y0) check(15, y0);
    for (int x0 = -width - 2; x0 <= 100; ++x0) check(x0, 86);
    for (int x0 : {-60, 90}) check(x0, -3);
    check(INT32_MIN, 0);
    check(INT32_MAX, 0);
    check(0, INT32_MIN);
    check(0, INT32_MAX);
}

TEST_F(DeviceText, TheWidestTextsOfTheScreensFit) {
    struct Case {
        const char* text;
        int x;
    };
    const Case cases[] = {
        {"lifes: -1", 65},          {"lifes: 3", 65},          {"You score: 2147483647", 10},
        {"ship speed: high", 9},    {"ship speed: norm", 9},   {"UFO count: norm", 10},
        {"1 - 4, 6 - 9", 45},       {"Long, long ago", 15},    {"Morvathelquint", 12},
        {"3: -2147483648", 30},     {"back to menu", 17},      {"score: 99999", 0},
    };
    for (const Case& c : cases) {
        const int width = device::font::textWidth(c.text);
        EXPECT_LE(c.x + width, DisplayWidth) << c.text;
        // Drawn at its place, nothing of it is lost against the same text drawn at 0.
        const Screen at = draw(c.x, 40, c.text), home = draw(0, 40, c.text);
        int inkAt = 0, inkHome = 0;
        for (int i = 0; i < DisplayBytes; ++i) inkAt += at[std::size_t(i)] != 3, inkHome += home[std::size_t(i)] != 3;
        EXPECT_EQ(inkAt, inkHome) << c.text;
    }
    EXPECT_LE(device::font::textWidth("lifes: -1"), 31);
}

TEST_F(DeviceText, DrawingReadsAtMost24BytesOfStorage) {
    struct {
        HostText text;
        char beyond[8];
    } storage;
    std::memset(&storage, 'l', sizeof storage);  // no NUL anywhere, and more text behind it
    std::fill_n(dev.displayMemory(), DisplayBytes, 3);
    hostDrawText(nullptr, 0, 0, &storage.text, 0);
    int ink = 0;
    for (int x = 0; x < DisplayWidth; ++x) ink += dev.displayMemory()[x] == 0;
    EXPECT_EQ(ink, 24);
}

}  // namespace
