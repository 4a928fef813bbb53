// Notices: wrapped to the display in the device font, on a dark band, for two seconds.
#include <gtest/gtest.h>

#include "device/font.h"
#include "ports/common/notice.h"

namespace {

TEST(Notice, WrapsAtSpacesAndInsideWordsTooLongForALine) {
    const int width = 94;
    const auto lines = ports::wrapText("State 3 saved to /home/player/.local/share/morvathelquint/states/slot-3.state", width);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 13), "State 3 saved");
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(device::font::textWidth(line), width) << line;
        EXPECT_FALSE(line.empty());
        joined += line;
    }
    EXPECT_NE(joined.find("/home/player/.local/share/morvathelquint/states/slot-3.state"), std::string::npos)
        << "a word split over lines keeps every character";
    EXPECT_TRUE(ports::wrapText("   ", width).empty());
    EXPECT_EQ(ports::wrapText("PAUSED", width), std::vector<std::string>{"PAUSED"});
}

TEST(Notice, BannerIsADarkBandWithBrightTextInItsPlace) {
    for (auto place : {ports::Place::Top, ports::Place::Middle, ports::Place::Bottom}) {
        ports::Shades shades;
        shades.fill(170);
        ports::drawBanner(shades, "PAUSED", place);
        int top = -1, bottom = -1, ink = 0;
        for (int y = 0; y < DisplayHeight; ++y)
            for (int x = 0; x < DisplayWidth; ++x) {
                const uint8_t s = shades[std::size_t(y * DisplayWidth + x)];
                if (s == 170) continue;
                if (top < 0) top = y;
                bottom = y;
                ink += s == 255;
                EXPECT_TRUE(s == 0 || s == 255);
            }
        EXPECT_EQ(bottom - top + 1, 8) << "one line: six rows of glyph and a row above and below";
        EXPECT_GT(ink, 20);
        const int expectedTop = place == ports::Place::Top      ? 0
                                : place == ports::Place::Bottom ? DisplayHeight - 8
                                                                : (DisplayHeight - 8) / 2;
        EXPECT_EQ(top, expectedTop);
    }
}

TEST(Notice, ABannerTakesAtMostFourLines) {
    ports::Shades shades;
    shades.fill(85);
    ports::drawBanner(shades, std::string(400, 'W'), ports::Place::Bottom);
    int rows = 0;
    for (int y = 0; y < DisplayHeight; ++y) rows += shades[std::size_t(y * DisplayWidth)] != 85;
    EXPECT_EQ(rows, ports::NoticeLines * 7 + 1);
}

TEST(Notice, TheLatestShowsForTwoSeconds) {
    ports::Notices notices;
    EXPECT_TRUE(notices.showing(0).empty());
    notices.post("Screenshot saved", 1000);
    EXPECT_EQ(notices.showing(1000), "Screenshot saved");
    EXPECT_EQ(notices.showing(2999), "Screenshot saved");
    notices.post("State 1 saved", 2500);
    EXPECT_EQ(notices.showing(2999), "State 1 saved");
    EXPECT_EQ(notices.showing(4499), "State 1 saved");
    EXPECT_TRUE(notices.showing(4500).empty());
    EXPECT_EQ(notices.until(), 4500u);
}

}  // namespace
