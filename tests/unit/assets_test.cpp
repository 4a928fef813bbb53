// The built-in pictures: their packing, the places their tables give, and the
// text areas of the screens that every picture must leave clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "device/device.h"
#include "frontend/frontend.h"
#include "support.h"

namespace {

using test::spritePixel;

// All four edges are inclusive, and brace initialisers give the columns first, then the rows: {10,
// 82, 5, 12} is 73 columns by 8 rows. inkExtent also uses the type for an extent that may be
// empty, with its last edges below its first ones.
struct Box {
    int firstColumn, lastColumn, firstRow, lastRow;
    bool contains(int x, int y) const { return x >= firstColumn && x <= lastColumn && y >= firstRow && y <= lastRow; }
};

// Byte 0 of a sprite is its height in rows and byte 1 its width in columns. The sizes below and
// the row coverage test both build on these two bytes.
TEST(Assets, HeadersHoldTheTableSizes) {
    for (int k = 0; k < BannerCount; ++k) {
        EXPECT_EQ(bannerSprite(k)[0], 19) << k;
        EXPECT_EQ(bannerSprite(k)[1], 96) << k;
    }
    for (int k = 0; k < BackdropCount; ++k) {
        EXPECT_EQ(backdropSprite(k)[0], 73) << k;
        EXPECT_EQ(backdropSprite(k)[1], 96) << k;
    }
    EXPECT_EQ(UfoSprite[0], 8);
    EXPECT_EQ(UfoSprite[1], 8);
    for (int f = 0; f < PlayerFrameCount; ++f) {
        EXPECT_EQ(playerSprite(f)[0], 16) << f;
        EXPECT_EQ(playerSprite(f)[1], 16) << f;
    }
}

TEST(Assets, ElementsLieBackToBack) {
    // An element is its 2 header bytes plus four pixels to a byte: a banner takes 2 + 19 * 96 / 4
    // = 458 bytes, a backdrop 2 + 73 * 96 / 4 = 1754, the UFO 2 + 8 * 8 / 4 = 18 and a ship frame
    // 2 + 16 * 16 / 4 = 66. Padding between elements would break the offsets checked below.
    EXPECT_EQ(sizeof(Banner), 5u * 458u);
    EXPECT_EQ(sizeof(Backdrop), 3u * 1754u);
    EXPECT_EQ(sizeof(UfoSprite), 18u);
    EXPECT_EQ(sizeof(PlayerSprites), 3u * 66u);
    for (int f = 0; f < PlayerFrameCount; ++f) EXPECT_EQ(playerSprite(f), PlayerSprites + 66 * f);
    // A facing that only a damaged state could hold draws the level ship, not what lies past the frames.
    for (int f : {-1, 3, 127, -128}) EXPECT_EQ(playerSprite(f), PlayerSprites) << f;
    for (int k = 0; k < BannerCount; ++k) EXPECT_EQ(bannerSprite(k), Banner + 458 * k);
    for (int k = 0; k < BackdropCount; ++k) EXPECT_EQ(backdropSprite(k), Backdrop + 1754 * k);
}

// Rows written by an opaque sprite of the asset's header size at the given row.
std::vector<int> rowsCovered(const Sprite* asset, int32_t y) {
    // Filling with 0xFF makes every 2-bit pixel a 3. The two header bytes are overwritten
    // afterwards, so the sprite keeps the asset's size but none of its picture.
    std::vector<Sprite> solid(std::size_t(spriteBytes(asset[0], asset[1])), 0xFF);
    solid[0] = asset[0];
    solid[1] = asset[1];
    // Rows left over from an earlier call would still hold 3 and be counted again, so the buffer
    // is cleared before each blit.
    std::fill(BackBuffer, BackBuffer + DisplayBytes, 0);
    blitSprite(0, y, solid.data(), 0, 0);
    std::vector<int> rows;
    // A row counts only when its full width holds 3, so a sprite narrower than the display yields
    // no rows at all.
    for (int row = 0; row < DisplayHeight; ++row)
        if (std::all_of(BackBuffer + row * DisplayWidth, BackBuffer + (row + 1) * DisplayWidth, [](uint8_t v) { return v == 3; }))
            rows.push_back(row);
    return rows;
}

TEST(Assets, BannerAndBackdropCoverEveryRowOnce) {
    for (int banner = 0; banner < BannerCount; ++banner)
        for (int backdrop = 0; backdrop < BackdropCount; ++backdrop) {
            // The banner takes rows 0 to 18 and the backdrop, drawn at 19, rows 19 to 91. A count
            // of 0 would mean a gap between them and a count of 2 an overlap.
            std::array<int, DisplayHeight> count{};
            for (int row : rowsCovered(bannerSprite(banner), 0)) ++count[std::size_t(row)];
            for (int row : rowsCovered(backdropSprite(backdrop), 19)) ++count[std::size_t(row)];
            for (int row = 0; row < DisplayHeight; ++row) EXPECT_EQ(count[std::size_t(row)], 1) << banner << " " << backdrop << " row " << row;
        }
}

struct BannerCase {
    int index;
    const char* name;
    std::vector<Box> lettering;  // the lines of block letters
    int words;                   // blanks count as one wider gap each
};

// Each box is 8 rows high. Both title lines state the same columns because the span test compares
// the joined extent with the first box alone.
const std::vector<BannerCase> Banners = {
    {TitleLogo, "TitleLogo", {{1, 94, 1, 8}, {1, 94, 10, 17}}, 1},
    {OptionsBanner, "OptionsBanner", {{10, 82, 5, 12}}, 1},
    {HiscoresBanner, "HiscoresBanner", {{7, 87, 6, 13}}, 1},
    {HelpBanner, "HelpBanner", {{28, 68, 5, 12}}, 1},
    {GameOverBanner, "GameOverBanner", {{3, 92, 5, 12}}, 2},
};
// This box lies inside the title's first lettering box, so position alone can't tell digits from
// letters: the digits are value 2 and the letters value 3.
const Box VersionDigits = {81, 94, 1, 5};

// The rows and columns that a banner's value-3 pixels reach, within the rows
// of one box.
Box inkExtent(const Sprite* sprite, const Box& rows) {
    // The extent starts inside out, so the first inked pixel sets all four edges. With no ink it
    // stays that way and fails the comparisons in the caller.
    Box ink{BannerWidth, -1, BannerHeight, -1};
    // Only the rows are limited to the box. The columns run over the whole banner, so ink to the
    // left or right of the stated columns widens the extent and is noticed.
    for (int y = rows.firstRow; y <= rows.lastRow; ++y)
        for (int x = 0; x < BannerWidth; ++x)
            if (spritePixel(sprite, x, y) == 3) {
                ink = {std::min(ink.firstColumn, x), std::max(ink.lastColumn, x), std::min(ink.firstRow, y),
                       std::max(ink.lastRow, y)};
            }
    return ink;
}

// Each line's lettering reaches exactly its stated rows, and the banner's
// lettering as a whole exactly its stated columns (the title's two lines
// together, since its short first line cannot reach them with letters one
// to three columns apart).
TEST(Assets, BannerLetteringSpansExactlyItsStatedRowsAndColumns) {
    for (const BannerCase& banner : Banners) {
        const Sprite* sprite = bannerSprite(banner.index);
        Box whole{BannerWidth, -1, BannerHeight, -1};
        for (const Box& line : banner.lettering) {
            const Box ink = inkExtent(sprite, line);
            EXPECT_EQ(ink.firstRow, line.firstRow) << banner.name;
            EXPECT_EQ(ink.lastRow, line.lastRow) << banner.name;
            // Only the columns are joined across lines. The rows were compared line by line just
            // above, so they are set to 0 and not read again.
            whole = {std::min(whole.firstColumn, ink.firstColumn), std::max(whole.lastColumn, ink.lastColumn), 0, 0};
        }
        EXPECT_EQ(whole.firstColumn, banner.lettering.front().firstColumn) << banner.name;
        EXPECT_EQ(whole.lastColumn, banner.lettering.front().lastColumn) << banner.name;
    }
}

TEST(Assets, BannerLetteringStaysInsideItsRowsAndColumns) {
    for (const BannerCase& banner : Banners) {
        const Sprite* sprite = bannerSprite(banner.index);
        int ink = 0, version = 0;
        for (int y = 0; y < BannerHeight; ++y)
            for (int x = 0; x < BannerWidth; ++x) {
                const int v = spritePixel(sprite, x, y);
                if (v == 0) continue;
                // A banner may have several lines, and ink inside any one of their boxes is
                // accepted.
                const bool inLettering = std::any_of(banner.lettering.begin(), banner.lettering.end(),
                                                     [&](const Box& box) { return box.contains(x, y); });
                if (v == 3) {
                    ++ink;
                    EXPECT_TRUE(inLettering) << banner.name << " (" << x << ", " << y << ")";
                } else if (v == 2 && banner.index == TitleLogo && VersionDigits.contains(x, y)) {
                    ++version;
                } else {
                    // Value 1 is refused everywhere, and value 2 everywhere except in the title's
                    // digits.
                    ADD_FAILURE() << banner.name << " has value " << v << " at (" << x << ", " << y << ")";
                }
            }
        // A blank banner would pass every check in the loop, so a minimum amount of ink is
        // required as well.
        EXPECT_GT(ink, 150) << banner.name;
        if (banner.index == TitleLogo) {
            EXPECT_GT(version, 12);
        }
    }
}

// Each line's letters fill its rows from top to bottom, stand one to three
// columns apart and are at most 10 columns wide; a blank between words is wider.
TEST(Assets, BannerLettersAreEvenlySetBlocks) {
    for (const BannerCase& banner : Banners) {
        const Sprite* sprite = bannerSprite(banner.index);
        for (const Box& line : banner.lettering) {
            // One flag per column, set when any row of this line has ink there. Columns outside
            // the line's box stay false.
            std::vector<bool> used(BannerWidth, false);
            for (int x = line.firstColumn; x <= line.lastColumn; ++x)
                for (int y = line.firstRow; y <= line.lastRow; ++y) used[std::size_t(x)] = used[std::size_t(x)] || spritePixel(sprite, x, y) == 3;
            for (int y = line.firstRow; y <= line.lastRow; ++y) {
                bool rowInk = false;
                for (int x = line.firstColumn; x <= line.lastColumn; ++x) rowInk = rowInk || spritePixel(sprite, x, y) == 3;
                EXPECT_TRUE(rowInk) << banner.name << " row " << y;
            }
            const auto first = std::find(used.begin(), used.end(), true) - used.begin();
            // Searching from the back gives the last inked column: for column 94, rend() minus the
            // iterator is 95, less 1 is 94. Without any ink, first is BannerWidth and last is -1,
            // so the loop below doesn't run and the check for empty letters stops the test.
            const auto last = used.rend() - std::find(used.rbegin(), used.rend(), true) - 1;
            std::vector<int> gaps, letters;
            // Splits the columns into runs of equal flags: ink in columns 1 to 5 followed by
            // blanks in 6 and 7 gives a letter of 5 and a gap of 2. Both ends are inked, so gaps
            // holds only spaces between letters. Letters that touch merge into one run, which the
            // width limit can then catch.
            for (auto x = first; x <= last;) {
                auto end = x;
                while (end <= last && used[std::size_t(end)] == used[std::size_t(x)]) ++end;
                (used[std::size_t(x)] ? letters : gaps).push_back(int(end - x));
                x = end;
            }
            ASSERT_FALSE(letters.empty()) << banner.name;
            int wide = 0;
            for (int gap : gaps) {
                // Letters of one word stand at most 3 columns apart, so a wider gap marks a blank
                // between words.
                if (gap > 3) ++wide;
                EXPECT_GE(gap, 1) << banner.name;
                EXPECT_LE(gap, 8) << banner.name;
            }
            // The address comparison picks out the banner's first line, the only one held to the
            // word count. A banner of two words must have exactly one wide gap there.
            if (&line == &banner.lettering.front()) {
                EXPECT_EQ(wide, banner.words - 1) << banner.name;
            }
            for (int width : letters) {
                EXPECT_GE(width, 3) << banner.name;
                EXPECT_LE(width, 10) << banner.name;
            }
        }
    }
}

TEST(Assets, TitleVersionStandsApartFromTheLetters) {
    const Sprite* logo = bannerSprite(TitleLogo);
    int digits = 0;
    for (int y = 0; y < BannerHeight; ++y)
        for (int x = 0; x < BannerWidth; ++x) {
            const int v = spritePixel(logo, x, y);
            if (v == 2) {
                ++digits;
                EXPECT_TRUE(VersionDigits.contains(x, y)) << x << ", " << y;
            }
            // A column of sky between the first line's letters and the digits.
            if (v == 3 && y <= 8) {
                // With the digits starting at column 81, letters must end by column 79, which
                // keeps column 80 free. Rows after 8 belong to the second line, which may run
                // beneath the digits.
                EXPECT_LT(x, VersionDigits.firstColumn - 1) << x << ", " << y;
            }
        }
    EXPECT_GT(digits, 12);
}

TEST(Assets, MenuBackdropLeavesTheMenuColumnsEmpty) {
    const Sprite* menu = backdropSprite(MenuBackdrop);
    // The menu texts start at column 45 and their highlight bar at 44, so clearing from column 42
    // leaves a small margin to the left of both.
    for (int y = 0; y < BackdropHeight; ++y)
        for (int x = 42; x < BackdropWidth; ++x) EXPECT_EQ(spritePixel(menu, x, y), 0) << x << ", " << y;
}

// Every backdrop uses all four levels: sky, haze and shading, the lit rim.
TEST(Assets, BackdropsUseAllFourLevels) {
    for (int k = 0; k < BackdropCount; ++k) {
        std::array<int, 4> count{};
        for (int y = 0; y < BackdropHeight; ++y)
            for (int x = 0; x < BackdropWidth; ++x) ++count[std::size_t(spritePixel(backdropSprite(k), x, y))];
        // Asking for more than 20 pixels of a level keeps a few stray dots from counting as its
        // use.
        for (int v = 1; v < 4; ++v) EXPECT_GT(count[std::size_t(v)], 20) << k << " level " << v;
    }
}

// The position is in display coordinates and goes to hostDrawText unchanged.
struct ScreenText {
    int32_t x, y;
    std::string text;
};

struct ScreenCase {
    const char* name;
    int banner, backdrop;
    std::vector<ScreenText> texts;
};

// Every wording a screen can show, the widest score and option texts included.
std::vector<ScreenCase> screens() {
    // Texts at the same position are alternatives, such as the shortest and longest scores. They
    // don't disturb one another, because measure refills the display before drawing each one.
    return {
        {"Title", TitleLogo, TitleBackdrop, {{20, 85, TitleCredit}}},
        {"MainMenu",
         TitleLogo,
         MenuBackdrop,
         {{45, 30, "new game"}, {45, 40, "options"}, {45, 50, "hiscores"}, {45, 60, "help"}, {45, 70, "about"}}},
        {"GameOver", GameOverBanner, HorizonBackdrop, {{10, 30, "You score:     0"}, {10, 30, "You score: 1234567"}}},
        {"Help",
         HelpBanner,
         MenuBackdrop,
         {{45, 25, "navigate:"}, {45, 35, "1 - 4, 6 - 9"}, {45, 45, "fire: 5"}, {45, 55, "menu:"}, {60, 65, "green"}}},
        {"Hiscores",
         HiscoresBanner,
         HorizonBackdrop,
         {{30, 25, "1: 1234567"}, {30, 35, "2: 1234567"}, {30, 45, "3: 1234567"}}},
        {"Options",
         OptionsBanner,
         HorizonBackdrop,
         {{9, 30, "ship speed: high"},
          {9, 30, "ship speed: norm"},
          {9, 30, "ship speed: low"},
          {10, 40, "UFO count: high"},
          {10, 40, "UFO count: norm"},
          {10, 40, "UFO count: low"},
          {17, 50, "back to menu"}}},
    };
}

// The cells a text occupies in the device's own font: from its x to its last
// inked column, over the whole 6-row glyph cell from its y.
Box measure(device::Device& dev, const ScreenText& text) {
    HostText value{};
    hostFormat(&value, text.text.c_str());
    uint8_t* memory = dev.displayMemory();
    // The display is filled with 3 so that whatever the text drawing changes to another value can
    // be found by a plain scan.
    std::fill(memory, memory + DisplayBytes, 3);
    hostDrawText(nullptr, text.x, text.y, &value, 0);
    // The box starts as a single column over the full 6 rows and only ever grows. If nothing is
    // drawn, lastColumn stays at text.x, which the calling test rejects.
    Box box{text.x, text.x, text.y, text.y + 5};
    for (int i = 0; i < DisplayBytes; ++i)
        if (memory[i] != 3) {
            // Display memory holds one byte per pixel, row after row. At a width of 96, index 2900
            // is column 20 of row 30.
            box.firstColumn = std::min(box.firstColumn, i % DisplayWidth);
            box.lastColumn = std::max(box.lastColumn, i % DisplayWidth);
            box.firstRow = std::min(box.firstRow, i / DisplayWidth);
            box.lastRow = std::max(box.lastRow, i / DisplayWidth);
        }
    return box;
}

TEST(Assets, PicturesLeaveEveryScreenTextClear) {
    test::Workspace ws;
    // The device must exist before measure is called, since the text is drawn into its display
    // memory.
    device::Device dev(ws.options());
    for (const ScreenCase& screen : screens())
        for (const ScreenText& text : screen.texts) {
            const Box box = measure(dev, text);
            EXPECT_GT(box.lastColumn, text.x) << text.text;
            for (int y = box.firstRow; y <= box.lastRow; ++y)
                for (int x = box.firstColumn; x <= std::min(box.lastColumn, DisplayWidth - 1); ++x) {
                    // The banner fills the top 19 rows and the backdrop the rest, so display row
                    // 30 is row 11 of the backdrop.
                    const int v = y < BannerHeight ? spritePixel(bannerSprite(screen.banner), x, y)
                                                   : spritePixel(backdropSprite(screen.backdrop), x, y - BannerHeight);
                    EXPECT_EQ(v, 0) << screen.name << " \"" << text.text << "\" at (" << x << ", " << y << ")";
                }
        }
}

// The bars are inverted over the pictures, so the sky beneath them stays plain.
TEST(Assets, HighlightBarsLieOverEmptySky) {
    // Each box spans all the places its bar can take, in display rows. For the menu, rows 28 to 77
    // reach two rows above the first text at 30 and two below the last, which covers 70 to 75.
    // Both boxes start below the banner, so subtracting BannerHeight never gives a negative row.
    const std::vector<std::pair<int, Box>> bars = {{MenuBackdrop, {44, 92, 28, 77}}, {HorizonBackdrop, {6, 89, 28, 57}}};
    for (const auto& [backdrop, bar] : bars)
        for (int y = bar.firstRow; y <= bar.lastRow; ++y)
            for (int x = bar.firstColumn; x <= bar.lastColumn; ++x)
                EXPECT_EQ(spritePixel(backdropSprite(backdrop), x, y - BannerHeight), 0) << backdrop << " (" << x << ", " << y << ")";
}

TEST(Assets, ShipFramesAreSymmetricAndMirrored) {
    const Sprite* level = playerSprite(0);
    const Sprite* left = playerSprite(1);
    const Sprite* right = playerSprite(2);
    // Only the left-banked frame is measured. The right one is its mirror image, so columns 1 to
    // 15 here mean 0 to 14 there.
    int firstColumn = PlayerWidth, lastColumn = -1;
    for (int y = 0; y < PlayerHeight; ++y)
        for (int x = 0; x < PlayerWidth; ++x) {
            EXPECT_EQ(spritePixel(level, x, y), spritePixel(level, PlayerWidth - 1 - x, y)) << x << ", " << y;
            EXPECT_EQ(spritePixel(right, x, y), spritePixel(left, PlayerWidth - 1 - x, y)) << x << ", " << y;
            if (spritePixel(left, x, y) != 0) {
                firstColumn = std::min(firstColumn, x);
                lastColumn = std::max(lastColumn, x);
            }
        }
    EXPECT_EQ(firstColumn, 1);
    EXPECT_EQ(lastColumn, 15);
}

TEST(Assets, ShipShapeFollowsItsDescription) {
    const Sprite* level = playerSprite(0);
    // Wing tips at the edges, the nose within columns 6 to 9, two exhausts.
    bool tips = false;
    // Both edge columns must be inked in the same row, but any row from 6 to 11 will do.
    for (int y = 6; y <= 11; ++y) tips = tips || (spritePixel(level, 0, y) != 0 && spritePixel(level, 15, y) != 0);
    EXPECT_TRUE(tips);
    for (int y = 0; y <= 5; ++y)
        for (int x = 0; x < PlayerWidth; ++x)
            if (x < 6 || x > 9) {
                EXPECT_EQ(spritePixel(level, x, y), 0) << x << ", " << y;
            }
    for (int x = 0; x < PlayerWidth; ++x) EXPECT_EQ(spritePixel(level, x, 15) != 0, x == 6 || x == 9) << x;
    // Banked left: the left outline one level darker, the right half unchanged.
    const Sprite* left = playerSprite(1);
    // The outline may shift by some columns when the ship banks, so each frame's first inked
    // column is searched for separately. A result of 8 means the left half of that row is blank,
    // and such rows are skipped for the level frame. Only edges of value 2 are compared, and they
    // must become 1.
    for (int y = 0; y < PlayerHeight; ++y) {
        for (int x = 8; x < PlayerWidth; ++x) EXPECT_EQ(spritePixel(left, x, y), spritePixel(level, x, y)) << x << ", " << y;
        int levelEdge = 0, leftEdge = 0;
        while (levelEdge < 8 && spritePixel(level, levelEdge, y) == 0) ++levelEdge;
        while (leftEdge < 8 && spritePixel(left, leftEdge, y) == 0) ++leftEdge;
        if (levelEdge < 8 && spritePixel(level, levelEdge, y) == 2) {
            EXPECT_EQ(spritePixel(left, leftEdge, y), 1) << "row " << y;
        }
    }
}

TEST(Assets, UfoHasItsLightsAndFeet) {
    for (int x = 0; x < UfoWidth; ++x) {
        // Row 3 has value 3 at columns 0, 2, 4 and 6 and some other value between them, row 7 has
        // ink only at columns 1 and 6, and row 4 is inked right across.
        EXPECT_EQ(spritePixel(UfoSprite, x, 3) == 3, x % 2 == 0 && x <= 6) << x;
        EXPECT_EQ(spritePixel(UfoSprite, x, 7) != 0, x == 1 || x == 6) << x;
        EXPECT_NE(spritePixel(UfoSprite, x, 4), 0) << x;
    }
    int dome = 0;
    // Each comparison adds 1 for an inked pixel, so the sum is the number of pixels in the top
    // row, not the total of their levels.
    for (int x = 0; x < UfoWidth; ++x) dome += spritePixel(UfoSprite, x, 0) != 0;
    EXPECT_EQ(dome, 1);
}

}  // namespace
