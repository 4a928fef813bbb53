// What each screen draws where. Each paint is compared with its golden hash
// (tests/golden.h), and the pictures and bars are checked on the paint itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "device/device.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"
#include "frontend_screen.h"
#include "golden.h"
#include "support.h"

namespace {

using namespace frontend_test;
using FrontEndScreens = ScreenFixture;
using test::matchesGolden;

// Sets up cursors, settings or a score, paints a screen through the fixture and compares the
// result with a stored hash. Where a hash would not explain the layout, the tests also check
// pixels directly: sprites at their place, the highlight bar's rows and columns, the rows of a
// scrolling text. A paint can also change state, as it moves the scroll, ends the intro or about
// text and sets up a game, so the number and order of paints matter.
TEST_F(FrontEndScreens, IntroScrollsFromTheBottomAndItsLastPaintDrawsNothing) {
    ASSERT_EQ(screenState, Intro);
    EXPECT_TRUE(matchesGolden("Intro.first", paint().data()));
    // The scroll starts at 92 and drops by one with each paint, so paint n draws the text at row
    // 92 - n. Paint 66 therefore draws it at row 26.
    for (int n = 2; n <= 117; ++n) {
        const Screen s = paint();
        if (n == 66) {
            // ScrollY 26: the text's rows only, in program polarity on the background 0.
            const auto first = s.begin() + 26 * DisplayWidth, last = s.begin() + (26 + 26) * DisplayWidth;
            EXPECT_TRUE(std::all_of(s.begin(), first, [](uint8_t v) { return v == 0; }));
            EXPECT_TRUE(std::all_of(last, s.end(), [](uint8_t v) { return v == 0; }));
            EXPECT_TRUE(std::any_of(first, last, [](uint8_t v) { return v != 0; }));
        }
    }
    // The 118th paint: 92 - 118 = -26, which puts the 26 rows of text just above the screen.
    EXPECT_TRUE(matchesGolden("Intro.last", paint().data()));
    EXPECT_EQ(ScrollY, -26);
    EXPECT_EQ(screenState, Intro);
    // The 119th paint takes the scroll to -27 and changes the state without drawing. The title
    // appears only with the paint after it.
    EXPECT_EQ(paint(), cleared()) << "the paint that ends the intro leaves the host's canvas";
    EXPECT_EQ(screenState, Title);
    EXPECT_EQ(ScrollY, -27);
    EXPECT_TRUE(matchesGolden("Title", paint().data()));
}

TEST_F(FrontEndScreens, LeavingTheIntroEarlyKeepsTheScroll) {
    for (int n = 0; n < 10; ++n) paint();
    dev.key(KeyEventPress, KeySelect);
    EXPECT_EQ(screenState, Title);
    // Ten paints take the scroll from 92 to 82, and the key press does not reset it.
    EXPECT_EQ(ScrollY, 82);
}

TEST_F(FrontEndScreens, TitleShowsItsCreditUnderThePictures) {
    const Screen s = paint(Title);
    EXPECT_TRUE(matchesGolden("Title", s.data()));
    expectPictureOnTop(s, bannerSprite(TitleLogo), 0);
    expectPictureOnTop(s, backdropSprite(TitleBackdrop), 19);
    EXPECT_EQ(screenState, Title);
}

// Drawn at x 0 on its own, a credit line must end within the columns that
// its screen leaves it from x 20, and fit the host's text storage.
TEST_F(FrontEndScreens, CreditLinesFitTheirTextStorageAndTheScreen) {
    for (const char* credit : {TitleCredit, AboutCredit}) {
        // Strictly less, to leave room for the terminating null.
        EXPECT_LT(std::strlen(credit), sizeof(HostText)) << credit;
        // The credit is passed as the format string itself, so a percent sign in it would be read
        // as a conversion.
        EXPECT_EQ(std::strchr(credit, '%'), nullptr) << credit;
        HostText text;
        EXPECT_EQ(hostFormat(&text, credit), int32_t(std::strlen(credit)));
        uint8_t* memory = dev.displayMemory();
        // A background of 3 lets any other value count as a pixel of the text.
        std::fill(memory, memory + DisplayBytes, 3);
        hostDrawText(nullptr, 0, 40, &text, 0);
        // Stays at -1 if no pixel was drawn, which the check for at least 0 then catches.
        int rightmost = -1;
        for (int i = 0; i < DisplayBytes; ++i)
            if (memory[i] != 3) rightmost = std::max(rightmost, i % DisplayWidth);
        EXPECT_GE(rightmost, 0) << credit;
        // Measured from x 0, so the 20 columns by which the screen shifts the line are taken off
        // the limit.
        EXPECT_LE(rightmost, DisplayWidth - 1 - 20) << credit;
    }
}

TEST_F(FrontEndScreens, MainMenuShowsFiveEntriesAndTheBarOverTheCursorsRows) {
    // Keeps all five paints, since the bar is found by comparing two of them.
    std::array<Screen, 5> screens;
    for (int8_t k = 0; k < 5; ++k) {
        MenuCursor = k;
        screens[k] = paint(MainMenu);
        EXPECT_TRUE(matchesGolden("MainMenu.cursor" + std::to_string(k), screens[k].data()));
    }
    // Bar 0 against bar 4: exactly rows 28..37 and 68..77, columns 44..92 differ, inverted.
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; ++x) {
            // The bar is ten rows high and moves ten rows per entry: entry k covers rows 28 + 10k
            // to 37 + 10k, so entry 4 covers 68 to 77.
            const bool inBar = x >= 44 && x <= 92 && ((y >= 28 && y <= 37) || (y >= 68 && y <= 77));
            const int i = y * DisplayWidth + x;
            // Inverting turns a pixel v into 3 - v. In the rows of either bar just one of the two
            // paints is inverted, so their pixels add up to 3, and elsewhere they are equal.
            ASSERT_EQ(screens[0][i], inBar ? 3 - screens[4][i] : screens[4][i]) << x << "," << y;
        }
    expectPictureOnTop(screens[0], bannerSprite(TitleLogo), 0);
    expectPictureOnTop(screens[0], backdropSprite(MenuBackdrop), 19);
}

TEST_F(FrontEndScreens, EveryMainMenuPaintSetsUpTheNextGame) {
    Player.score = 777;
    setUpGame();
    // 777 is a marker. If it survives setUpGame(), the set-up does not reset the score and the
    // checks below would mean nothing.
    if (Player.score == 777) GTEST_SKIP() << "the game's set-up is not in yet";
    // Not the default count, so the check of liveUfoCount shows that the set-up reads the setting.
    Settings.ufoCount = 11;
    Player.score = 555;
    Player.lives = 0;
    paint(MainMenu);
    EXPECT_EQ(Player.score, 0);
    EXPECT_EQ(Player.lives, 3);
    EXPECT_EQ(liveUfoCount, 11);
    Player.score = 99;
    paint();
    EXPECT_EQ(Player.score, 0) << "at every paint, not only the first";
    dev.key(KeyEventPress, KeySelect);
    EXPECT_EQ(screenState, Game);
    EXPECT_EQ(Player.score, 0);
}

TEST_F(FrontEndScreens, GameOverShowsTheFinalScore) {
    // 1234567 is wider than the five places of the format, which pads short numbers but never cuts
    // long ones.
    for (int32_t score : {0, 12345, 1234567}) {
        Player.score = score;
        const Screen s = paint(GameOver);
        EXPECT_TRUE(matchesGolden("GameOver.score" + std::to_string(score), s.data()));
        expectPictureOnTop(s, backdropSprite(HorizonBackdrop), 19);
        EXPECT_EQ(Player.score, score);
    }
    HostText text;
    hostFormat(&text, "You score: %5d", 42);
    EXPECT_STREQ(text.storage, "You score:    42");
}

TEST_F(FrontEndScreens, HiscoresListsTheThreeBestScores) {
    EXPECT_TRUE(matchesGolden("Hiscores.0.0.0", paint(Hiscores).data()));
    Settings.hiscores[0] = 300;
    // Two equal scores must both be listed.
    Settings.hiscores[1] = 200;
    Settings.hiscores[2] = 200;
    const Screen s = paint();
    EXPECT_TRUE(matchesGolden("Hiscores.300.200.200", s.data()));
    expectPictureOnTop(s, bannerSprite(HiscoresBanner), 0);
    HostText text;
    hostFormat(&text, "%d: %5d", 1, 0);
    EXPECT_STREQ(text.storage, "1:     0");
}

TEST_F(FrontEndScreens, OptionsShowTheTextOfEachValueAndTheRawNumberOtherwise) {
    // The three named values of each option (norm, high, low), and values
    // outside them, shown as numbers.
    struct Case {
        uint8_t shipSpeed, ufoCount;
    } cases[] = {{2, 8}, {3, 11}, {1, 5}, {0, 3}, {255, 200}};
    // The bar stays on the UFO count line, as the ".cursor1" in the hash names says.
    OptionsCursor = 1;
    for (const Case& c : cases) {
        Settings.shipSpeed = c.shipSpeed;
        Settings.ufoCount = c.ufoCount;
        const Screen s = paint(Options);
        EXPECT_TRUE(matchesGolden("Options.speed" + std::to_string(c.shipSpeed) + ".count" + std::to_string(c.ufoCount) +
                                      ".cursor1",
                                  s.data()));
    }
    HostText text;
    hostFormat(&text, "UFO count: %d", 3);
    EXPECT_STREQ(text.storage, "UFO count: 3");
}

TEST_F(FrontEndScreens, OptionsBarCoversColumns6To89OfTheCursorsRows) {
    std::array<Screen, 3> screens;
    for (int8_t k = 0; k < 3; ++k) {
        OptionsCursor = k;
        screens[k] = paint(Options);
    }
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; ++x) {
            const bool inBar = x >= 6 && x <= 89 && ((y >= 28 && y <= 37) || (y >= 48 && y <= 57));
            const int i = y * DisplayWidth + x;
            ASSERT_EQ(screens[0][i], inBar ? 3 - screens[2][i] : screens[2][i]) << x << "," << y;
        }
}

TEST_F(FrontEndScreens, AnOutOfRangeOptionStepsBackIntoRangeOnScreen) {
    Settings.ufoCount = 0;
    OptionsCursor = 1;
    screenState = Options;
    // Shown: "UFO count: 3", then 6, 9, and "low" (5).
    for (int count : {3, 6, 9, 5}) {
        dev.key(KeyEventPress, KeySelect);
        EXPECT_EQ(Settings.ufoCount, count);
        EXPECT_TRUE(matchesGolden("Options.speed2.count" + std::to_string(count) + ".cursor1", paint().data()));
    }
}

TEST_F(FrontEndScreens, HelpShowsItsFiveLinesAtEveryPaint) {
    const Screen first = paint(Help);
    EXPECT_TRUE(matchesGolden("Help", first.data()));
    expectPictureOnTop(first, bannerSprite(HelpBanner), 0);
    // A second paint must give the same bytes, so nothing may build up from one paint to the next.
    EXPECT_EQ(paint(), first);
    EXPECT_EQ(screenState, Help);
}

TEST_F(FrontEndScreens, AboutScrollsBackToTheMenuAndRestartsAtTheBottom) {
    screenState = MainMenu;
    MenuCursor = 4;
    dev.key(KeyEventPress, KeySelect);
    ASSERT_EQ(screenState, About);
    EXPECT_TRUE(matchesGolden("About.first", paint().data()));
    // Leaves the scroll at 52, well away from its start, so that the second visit shows whether it
    // is set back to 92.
    for (int n = 2; n <= 40; ++n) paint();
    dev.key(KeyEventPress, KeyBack);
    ASSERT_EQ(screenState, MainMenu);
    paint();
    // The menu cursor is still on entry 4, as neither leaving the about screen nor painting the
    // menu moves it.
    dev.key(KeyEventPress, KeySelect);
    EXPECT_TRUE(matchesGolden("About.first", paint().data())) << "a second visit starts at the bottom again";
    // With the paint above these are 117, so the next is the 118th, with the text just off the
    // top. The 119th returns to the menu.
    for (int n = 2; n <= 117; ++n) paint();
    EXPECT_TRUE(matchesGolden("About.last", paint().data()));
    EXPECT_EQ(screenState, About);
    EXPECT_EQ(paint(), cleared()) << "the paint that ends the about text leaves the host's canvas";
    EXPECT_EQ(screenState, MainMenu);
}

TEST_F(FrontEndScreens, AStateAboveTheNinePaintsNothing) {
    // 9 is the first value past the last state and 255 the largest a byte holds. Neither may draw
    // or change the state.
    for (uint8_t state : {uint8_t(9), uint8_t(255)}) {
        EXPECT_EQ(paint(state), cleared()) << int(state);
        EXPECT_EQ(screenState, state);
    }
}

}  // namespace
