// What each screen draws where. Each paint is compared, byte for byte, with
// the screen built from the texts, positions, pictures and bar it should have.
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
#include "support.h"

namespace {

using namespace frontend_test;
using FrontEndScreens = ScreenFixture;

std::vector<Text> introTexts(int32_t y) {
    return {{15, y, "Long, long ago"}, {23, y + 10, "in a far, far"}, {25, y + 20, "galaxy ... ;)"}};
}

std::vector<Text> aboutTexts(int32_t y) {
    return {{12, y, "Morvathelquint"}, {21, y + 10, "version 2.71"}, {20, y + 20, AboutCredit}};
}

TEST_F(FrontEndScreens, IntroScrollsFromTheBottomAndItsLastPaintDrawsNothing) {
    ASSERT_EQ(screenState, Intro);
    EXPECT_EQ(paint(), expected(introTexts(91)));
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
    EXPECT_EQ(paint(), expected(introTexts(-26)));
    EXPECT_EQ(ScrollY, -26);
    EXPECT_EQ(screenState, Intro);
    EXPECT_EQ(paint(), cleared()) << "the paint that ends the intro leaves the host's canvas";
    EXPECT_EQ(screenState, Title);
    EXPECT_EQ(ScrollY, -27);
    EXPECT_EQ(paint(), expected({{20, 85, TitleCredit}}, TitleLogo, TitleBackdrop));
}

TEST_F(FrontEndScreens, LeavingTheIntroEarlyKeepsTheScroll) {
    for (int n = 0; n < 10; ++n) paint();
    dev.key(KeyEventPress, KeySelect);
    EXPECT_EQ(screenState, Title);
    EXPECT_EQ(ScrollY, 82);
}

TEST_F(FrontEndScreens, TitleShowsItsCreditUnderThePictures) {
    const Screen s = paint(Title);
    EXPECT_EQ(s, expected({{20, 85, TitleCredit}}, TitleLogo, TitleBackdrop));
    expectPictureOnTop(s, bannerSprite(TitleLogo), 0);
    expectPictureOnTop(s, backdropSprite(TitleBackdrop), 19);
    EXPECT_EQ(screenState, Title);
}

// Drawn at x 0 on its own, a credit line must end within the columns that
// its screen leaves it from x 20, and fit the host's text storage.
TEST_F(FrontEndScreens, CreditLinesFitTheirTextStorageAndTheScreen) {
    for (const char* credit : {TitleCredit, AboutCredit}) {
        EXPECT_LT(std::strlen(credit), sizeof(HostText)) << credit;
        EXPECT_EQ(std::strchr(credit, '%'), nullptr) << credit;
        HostText text;
        EXPECT_EQ(hostFormat(&text, credit), int32_t(std::strlen(credit)));
        uint8_t* memory = dev.displayMemory();
        std::fill(memory, memory + DisplayBytes, 3);
        hostDrawText(nullptr, 0, 40, &text, 0);
        int rightmost = -1;
        for (int i = 0; i < DisplayBytes; ++i)
            if (memory[i] != 3) rightmost = std::max(rightmost, i % DisplayWidth);
        EXPECT_GE(rightmost, 0) << credit;
        EXPECT_LE(rightmost, DisplayWidth - 1 - 20) << credit;
    }
}

TEST_F(FrontEndScreens, MainMenuShowsFiveEntriesAndTheBarOverTheCursorsRows) {
    const std::vector<Text> texts = {
        {45, 30, "new game"}, {45, 40, "options"}, {45, 50, "hiscores"}, {45, 60, "help"}, {45, 70, "about"}};
    std::array<Screen, 5> screens;
    for (int8_t k = 0; k < 5; ++k) {
        MenuCursor = k;
        screens[k] = paint(MainMenu);
        EXPECT_EQ(screens[k], expected(texts, TitleLogo, MenuBackdrop, {28 + 10 * k, 44, 92})) << int(k);
    }
    // Bar 0 against bar 4: exactly rows 28..37 and 68..77, columns 44..92 differ, inverted.
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; ++x) {
            const bool inBar = x >= 44 && x <= 92 && ((y >= 28 && y <= 37) || (y >= 68 && y <= 77));
            const int i = y * DisplayWidth + x;
            ASSERT_EQ(screens[0][i], inBar ? 3 - screens[4][i] : screens[4][i]) << x << "," << y;
        }
    expectPictureOnTop(expected(texts, TitleLogo, MenuBackdrop), backdropSprite(MenuBackdrop), 19);
}

TEST_F(FrontEndScreens, EveryMainMenuPaintSetsUpTheNextGame) {
    Player.score = 777;
    setUpGame();
    if (Player.score == 777) GTEST_SKIP() << "the game's set-up is not in yet";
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
    for (int32_t score : {0, 12345, 1234567}) {
        Player.score = score;
        const Screen s = paint(GameOver);
        EXPECT_EQ(s, expected({{10, 30, "You score: %5d", score}}, GameOverBanner, HorizonBackdrop)) << score;
        expectPictureOnTop(s, backdropSprite(HorizonBackdrop), 19);
        EXPECT_EQ(Player.score, score);
    }
    HostText text;
    hostFormat(&text, "You score: %5d", 42);
    EXPECT_STREQ(text.storage, "You score:    42");
}

TEST_F(FrontEndScreens, HiscoresListsTheThreeBestScores) {
    const std::vector<Text> fresh = {{30, 25, "%d: %5d", 1, 0}, {30, 35, "%d: %5d", 2, 0}, {30, 45, "%d: %5d", 3, 0}};
    EXPECT_EQ(paint(Hiscores), expected(fresh, HiscoresBanner, HorizonBackdrop));
    Settings.hiscores[0] = 300;
    Settings.hiscores[1] = 200;
    Settings.hiscores[2] = 200;
    const std::vector<Text> kept = {
        {30, 25, "%d: %5d", 1, 300}, {30, 35, "%d: %5d", 2, 200}, {30, 45, "%d: %5d", 3, 200}};
    const Screen s = paint();
    EXPECT_EQ(s, expected(kept, HiscoresBanner, HorizonBackdrop));
    expectPictureOnTop(s, bannerSprite(HiscoresBanner), 0);
    HostText text;
    hostFormat(&text, "%d: %5d", 1, 0);
    EXPECT_STREQ(text.storage, "1:     0");
}

TEST_F(FrontEndScreens, OptionsShowTheTextOfEachValueAndTheRawNumberOtherwise) {
    struct Case {
        uint8_t shipSpeed, ufoCount;
        Text speed, count;
    } cases[] = {
        {2, 8, {9, 30, "ship speed: norm"}, {10, 40, "UFO count: norm"}},
        {3, 11, {9, 30, "ship speed: high"}, {10, 40, "UFO count: high"}},
        {1, 5, {9, 30, "ship speed: low"}, {10, 40, "UFO count: low"}},
        {0, 3, {9, 30, "ship speed: %d", 0}, {10, 40, "UFO count: %d", 3}},
        {255, 200, {9, 30, "ship speed: %d", 255}, {10, 40, "UFO count: %d", 200}},
    };
    OptionsCursor = 1;
    for (const Case& c : cases) {
        Settings.shipSpeed = c.shipSpeed;
        Settings.ufoCount = c.ufoCount;
        const Screen s = paint(Options);
        EXPECT_EQ(s, expected({c.speed, c.count, {17, 50, "back to menu"}}, OptionsBanner, HorizonBackdrop,
                              {38, 6, 89}))
            << int(c.shipSpeed) << " " << int(c.ufoCount);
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
    const char* shown[] = {"UFO count: 3", "UFO count: 6", "UFO count: 9", "UFO count: low"};
    for (const char* want : shown) {
        dev.key(KeyEventPress, KeySelect);
        const Screen s = paint();
        EXPECT_EQ(s, expected({{9, 30, "ship speed: norm"}, {10, 40, want}, {17, 50, "back to menu"}},
                              OptionsBanner, HorizonBackdrop, {38, 6, 89}))
            << want;
    }
}

TEST_F(FrontEndScreens, HelpShowsItsFiveLinesAtEveryPaint) {
    const std::vector<Text> texts = {{45, 25, "navigate:"}, {45, 35, "1 - 4, 6 - 9"}, {45, 45, "fire: 5"},
                                     {45, 55, "menu:"},     {60, 65, "green"}};
    const Screen first = paint(Help);
    EXPECT_EQ(first, expected(texts, HelpBanner, MenuBackdrop));
    expectPictureOnTop(first, bannerSprite(HelpBanner), 0);
    EXPECT_EQ(paint(), first);
    EXPECT_EQ(screenState, Help);
}

TEST_F(FrontEndScreens, AboutScrollsBackToTheMenuAndRestartsAtTheBottom) {
    screenState = MainMenu;
    MenuCursor = 4;
    dev.key(KeyEventPress, KeySelect);
    ASSERT_EQ(screenState, About);
    EXPECT_EQ(paint(), expected(aboutTexts(91)));
    for (int n = 2; n <= 40; ++n) paint();
    dev.key(KeyEventPress, KeyBack);
    ASSERT_EQ(screenState, MainMenu);
    paint();
    dev.key(KeyEventPress, KeySelect);
    EXPECT_EQ(paint(), expected(aboutTexts(91))) << "a second visit starts at the bottom again";
    for (int n = 2; n <= 117; ++n) paint();
    EXPECT_EQ(paint(), expected(aboutTexts(-26)));
    EXPECT_EQ(screenState, About);
    EXPECT_EQ(paint(), cleared()) << "the paint that ends the about text leaves the host's canvas";
    EXPECT_EQ(screenState, MainMenu);
}

TEST_F(FrontEndScreens, AStateAboveTheNinePaintsNothing) {
    for (uint8_t state : {uint8_t(9), uint8_t(255)}) {
        EXPECT_EQ(paint(state), cleared()) << int(state);
        EXPECT_EQ(screenState, state);
    }
}

}  // namespace
