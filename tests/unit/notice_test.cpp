// Notices: wrapped to the display in the device font, on a dark band, queued, page by page.
#include <gtest/gtest.h>

#include "device/font.h"
#include "ports/common/notice.h"

namespace {

// Wrapping is checked by measured width rather than by character count, so each line has to fit 94
// units of the device font, whatever mix of wide and narrow letters it holds.
TEST(Notice, WrapsAtSpacesAndInsideWordsTooLongForALine) {
    const int width = 94;
    const auto lines = ports::wrapText("State 3 saved to /home/player/.local/share/morvathelquint/states/slot-3.state", width);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 13), "State 3 saved");
    // The path holds no spaces, so gluing its pieces together with nothing between them must give
    // it back whole; a hyphen added at a break or a lost character would make the search fail.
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
        // The background is 170 because the band draws only 0 and 255: any pixel that differs from
        // 170 belongs to the band, which is how the loop below finds its extent.
        shades.fill(170);
        ports::drawNoticeBand(shades, "PAUSED", place);
        // With no band drawn, top and bottom both stay -1 and the height comes out as 1, so the
        // check for 8 fails as well.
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

TEST(Notice, ABannerTakesAtMostFourLinesAndTheStripOneInTheScoresRows) {
    ports::Shades shades;
    shades.fill(85);
    // One word of 400 letters has no space to break at and wraps to far more than four lines, so
    // the limit on lines is what sets the height here.
    ports::drawNoticeBand(shades, std::string(400, 'W'), ports::Place::Bottom);
    int rows = 0;
    // Looking at column 0 alone is enough to count the rows, as the band reaches the left edge in
    // each of its rows. Four lines give 4 * 7 + 1 = 29: seven rows a line, and one more to close
    // the band.
    for (int y = 0; y < DisplayHeight; ++y) rows += shades[std::size_t(y * DisplayWidth)] != 85;
    EXPECT_EQ(rows, ports::NoticeLines * 7 + 1);
    // The strip covers the six rows of the game's score and lives, and not one row of play.
    shades.fill(85);
    ports::drawNoticeBand(shades, "Settings not saved: no space left on the disk", ports::Place::Strip);
    int first = -1, ink = 0;
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; ++x) {
            const uint8_t s = shades[std::size_t(y * DisplayWidth + x)];
            if (s != 85 && first < 0) first = y;
            ink += s == 255;
        }
    EXPECT_EQ(first, 86);
    EXPECT_GT(ink, 20);
}

TEST(Notice, APathTooLongForALineBreaksBetweenItsFolders) {
    const auto lines = ports::wrapNotice("State 3 saved to /home/player/.local/share/morvathelquint/states/slot-3.state");
    EXPECT_EQ(lines, (std::vector<std::string>{"State 3 saved to", "/home/player/.local/", "share/morvathelquint/",
                                               "states/slot-3.state"}));
}

// The lines showing, joined by '|'.
std::string shown(ports::Notices& notices, uint64_t ms, int pageLines = ports::NoticeLines) {
    std::string out;
    // Time reaches the queue only through this call, which also starts the next message, so a test
    // has to ask with times that never go back.
    for (const auto& line : notices.showing(ms, pageLines)) out += (out.empty() ? "" : "|") + line;
    return out;
}

TEST(Notice, MessagesQueueAndShowPageByPage) {
    ports::Notices notices;
    EXPECT_EQ(shown(notices, 0), "");
    // The first runs from 1000 up to but not including 3000. The second was posted at 1500, but
    // its two seconds count from 3000, when its turn comes, and end at 5000.
    notices.post("Screenshot saved", 1000);
    notices.post("State 1 saved", 1500);
    EXPECT_EQ(shown(notices, 1000), "Screenshot saved");
    EXPECT_EQ(shown(notices, 2999), "Screenshot saved");
    EXPECT_EQ(shown(notices, 3000), "State 1 saved") << "the second waits for the first, then has its own two seconds";
    EXPECT_EQ(shown(notices, 4999), "State 1 saved");
    EXPECT_EQ(shown(notices, 5000), "");
    EXPECT_TRUE(notices.empty());
    // Three lines a line at a time (a game's strip): each line for two seconds, then gone.
    const std::string text = "config.toml:2:9: scale must be a whole number from 0 (the default) to 64";
    const auto lines = ports::wrapNotice(text);
    ASSERT_EQ(lines.size(), 4u);
    notices.post(text, 10000);
    for (uint64_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(shown(notices, 10000 + k * ports::NoticeMs, 1), lines[k]);
        EXPECT_EQ(shown(notices, 11999 + k * ports::NoticeMs, 1), lines[k]);
    }
    EXPECT_EQ(shown(notices, 18000, 1), "");
    // Over a menu all four on one page; a fifth line would get a page of its own.
    notices.post(text, 20000);
    EXPECT_EQ(shown(notices, 20000), lines[0] + "|" + lines[1] + "|" + lines[2] + "|" + lines[3]);
    EXPECT_EQ(shown(notices, 22000), "");
    // The doubled text needs more than four lines, so the first page is full and the second holds
    // the rest. Being gone at 34000 shows that there were just two pages.
    notices.post(text + " " + text, 30000);
    EXPECT_EQ(notices.showing(30000, ports::NoticeLines).size(), 4u);
    EXPECT_EQ(notices.showing(32000, ports::NoticeLines).size(), ports::wrapNotice(text + " " + text).size() - 4);
    EXPECT_EQ(shown(notices, 34000), "");
    // Nobody looking for a while: the next starts when it is first seen, not in the past.
    notices.post("A", 40000);
    notices.post("B", 40000);
    EXPECT_EQ(shown(notices, 40000), "A");
    // A would have ended at 42000, but the next look comes at 49000. B gets its two seconds from
    // that look, to 51000, instead of having run out unseen at 44000.
    EXPECT_EQ(shown(notices, 49000), "B");
    EXPECT_EQ(shown(notices, 50999), "B");
    EXPECT_EQ(shown(notices, 51000), "");
}

TEST(Notice, AStatusShowsAtOnceAndTheMessageItInterruptedComesBack) {
    ports::Notices notices;
    notices.post("Bad line one", 0);
    notices.post("Bad line two", 0);
    notices.status("Slot 1", 500);
    EXPECT_EQ(shown(notices, 500), "Slot 1");
    notices.status("Slot 2", 900);
    EXPECT_EQ(shown(notices, 900), "Slot 2") << "a status replaces the one before it";
    // Slot 2 counts from its own call at 900, so it ends at 2900. The interrupted message then
    // gets a full two seconds, to 4900, before the one behind it follows.
    EXPECT_EQ(shown(notices, 2899), "Slot 2");
    EXPECT_EQ(shown(notices, 2900), "Bad line one") << "the interrupted message shows again, whole";
    EXPECT_EQ(shown(notices, 4899), "Bad line one");
    EXPECT_EQ(shown(notices, 4900), "Bad line two");
}

TEST(Notice, ALastingMessageGoesRoundItsLinesUntilAKey) {
    ports::Notices notices;
    const std::string text = "Board: rank 2 on the board with 230 points";
    const auto lines = ports::wrapNotice(text);
    ASSERT_GE(lines.size(), 2u);
    notices.keyPressed(0);  // nothing showing: nothing happens
    notices.post(text, 1000, ports::Notices::Lasting::UntilKey);
    notices.post("Next", 1000);
    // Three times round the lines shows that the page number wraps, and that "Next" keeps waiting
    // although its turn would have come long ago for an ordinary message.
    for (uint64_t k = 0; k < 3 * lines.size(); ++k)
        EXPECT_EQ(shown(notices, 1000 + k * ports::NoticeMs, 1), lines[k % lines.size()]) << k;
    // 99000 ms have passed since the start at 1000, which makes 49 whole pages; the remainder by
    // the number of lines picks the one showing.
    EXPECT_EQ(shown(notices, 100000, 1), lines[(99000 / ports::NoticeMs) % lines.size()]) << "still there, unlooked at";
    // A status shows over it and gives it back; a key ends it, and the next message begins.
    notices.status("Slot 2", 200000);
    EXPECT_EQ(shown(notices, 200000, 1), "Slot 2");
    notices.keyPressed(200500);
    EXPECT_EQ(shown(notices, 200500, 1), "Slot 2") << "a key ends only a lasting message";
    // The key at 200500 met the status, so the lasting message is still there at 202000 and begins
    // again at its first line. The key at 203000 ends it, and "Next" runs from that moment to
    // 205000.
    EXPECT_EQ(shown(notices, 202000, 1), lines[0]);
    notices.keyPressed(203000);
    EXPECT_EQ(shown(notices, 203000, 1), "Next");
    EXPECT_EQ(shown(notices, 205000, 1), "");
}

TEST(Notice, TheSameStatusAgainGoesOnWithItsLines) {
    // A refused key pressed again and again: its notice shows whole, a line at a time.
    ports::Notices notices;
    const std::string text = "Rewind is off in a board run";
    const auto lines = ports::wrapNotice(text);
    ASSERT_EQ(lines.size(), 2u);
    notices.status(text, 0);
    notices.status(text, 1500);
    EXPECT_EQ(shown(notices, 1500, 1), lines[0]);
    // The pages still count from 0, so 2500 falls in the second one and the notice ends at 4000.
    // If each repeat started it afresh, the first line would show here again.
    notices.status(text, 2500);
    EXPECT_EQ(shown(notices, 2500, 1), lines[1]);
    EXPECT_EQ(shown(notices, 4000, 1), "");
    notices.status("Slot 3", 5000);
    notices.status("Slot 4", 6000);
    // Slot 3 would have ended at 7000, so a text still showing at 7999 has its time counted from
    // 6000.
    EXPECT_EQ(shown(notices, 7999, 1), "Slot 4") << "another status starts its own two seconds";
}

TEST(Notice, AFloodKeepsTheOneShowingAndTheNewest) {
    ports::Notices notices;
    for (int i = 0; i < 20; ++i) notices.post("Notice " + std::to_string(i), 0);
    std::vector<std::string> seen;
    // Each step is one page long, so each look lands on the next notice. The last look may find
    // nothing and only empty the queue, hence the test for an empty text.
    for (uint64_t ms = 0; !notices.empty(); ms += ports::NoticeMs)
        if (std::string text = shown(notices, ms); !text.empty()) seen.push_back(text);
    ASSERT_EQ(seen.size(), ports::NoticesWaiting + 1);
    EXPECT_EQ(seen.front(), "Notice 0");
    // The oldest waiting ones are dropped: were 8 allowed to wait, Notice 0 would be followed by
    // 12 to 19, nine in all.
    EXPECT_EQ(seen[1], "Notice " + std::to_string(20 - ports::NoticesWaiting));
    EXPECT_EQ(seen.back(), "Notice 19");
}

}  // namespace
