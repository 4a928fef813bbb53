// A player's walk through the front end on the device: the intro, the title,
// every menu entry, a game to its end and the hiscores that keep its score.
#include <gtest/gtest.h>

#include "device/device.h"
#include "frontend/frontend.h"
#include "frontend_screen.h"
#include "game/world.h"
#include "store/settings.h"
#include "support.h"

namespace {

using namespace frontend_test;
using FrontEndWalk = ScreenFixture;

void press(device::Device& dev, uint16_t code) {
    dev.key(KeyEventPress, code);
    dev.key(KeyEventRelease, code);
}

std::vector<Text> hiscoreTexts(uint32_t a, uint32_t b, uint32_t c) {
    return {{30, 25, "%d: %5d", 1, int32_t(a)}, {30, 35, "%d: %5d", 2, int32_t(b)}, {30, 45, "%d: %5d", 3, int32_t(c)}};
}

bool gameplayIsIn() {
    const int32_t score = Player.score;
    Player.score = 777;
    setUpGame();
    const bool in = Player.score != 777;
    Player.score = score;
    return in;
}

TEST_F(FrontEndWalk, IntroTitleAndEveryMenuEntry) {
    ASSERT_EQ(screenState, Intro);
    int paints = 0;
    while (screenState == Intro && paints < 200) {
        paint();
        ++paints;
    }
    EXPECT_EQ(paints, 119) << "the intro ends by itself";
    EXPECT_EQ(paint(), expected({{20, 85, TitleCredit}}, TitleLogo, TitleBackdrop));
    press(dev, KeyBack);
    ASSERT_EQ(screenState, MainMenu);
    paint();

    press(dev, KeyCursorDown);  // options
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Options);
    press(dev, KeySelect);  // ship speed: norm -> high
    press(dev, '8');
    press(dev, KeySelect);  // UFO count: norm -> high
    press(dev, '8');
    EXPECT_EQ(paint(), expected({{9, 30, "ship speed: high"}, {10, 40, "UFO count: high"}, {17, 50, "back to menu"}},
                                OptionsBanner, HorizonBackdrop, {48, 6, 89}));
    press(dev, KeySelect);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(Settings.shipSpeed, 3);
    EXPECT_EQ(Settings.ufoCount, 11);

    press(dev, '8');  // hiscores
    press(dev, KeySelect);
    EXPECT_EQ(paint(), expected(hiscoreTexts(0, 0, 0), HiscoresBanner, HorizonBackdrop));
    press(dev, KeyBack);

    press(dev, KeyCursorDown);  // help
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Help);
    paint();
    press(dev, KeySelect);

    press(dev, KeyCursorDown);  // about, left to run out
    press(dev, KeySelect);
    ASSERT_EQ(screenState, About);
    paints = 0;
    while (screenState == About && paints < 200) {
        paint();
        ++paints;
    }
    EXPECT_EQ(paints, 119);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(MenuCursor, 4);

    press(dev, KeyCursorDown);  // wraps to new game
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Game);
    paint();
    press(dev, KeyBack);
    EXPECT_EQ(screenState, Title) << "an abandoned game goes to the title";
    press(dev, KeySelect);
    EXPECT_EQ(screenState, MainMenu);

    dev.teardown();
    device::Device again(ws.options());
    again.boot();
    EXPECT_EQ(screenState, Title) << "a stored record skips the intro";
    EXPECT_EQ(Settings.shipSpeed, 3);
    EXPECT_EQ(Settings.ufoCount, 11);
    again.teardown();
}

TEST_F(FrontEndWalk, AGameToItsEndEntersTheScore) {
    if (!gameplayIsIn()) GTEST_SKIP() << "the game's rules are not in yet";
    press(dev, KeySelect);  // intro -> title
    press(dev, KeySelect);  // title -> menu
    paint();
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Game);
    dev.key(KeyEventPress, '5');
    dev.key(KeyEventPress, '4');
    for (int n = 0; n < 30; ++n) paint();
    dev.key(KeyEventRelease, '4');
    dev.key(KeyEventRelease, '5');
    for (int n = 0; n < 20; ++n) paint();

    // The last spare ship, and a UFO right on it at every frame until it rams.
    Player.lives = 0;
    int frames = 0;
    while (screenState == Game && frames < 50) {
        Player.score = 4321;
        UfoTable[0] = {int8_t(Player.x + 4), int8_t(Player.y + 4), 1, 0};
        paint();
        ++frames;
    }
    ASSERT_EQ(screenState, GameOver);
    const int32_t score = Player.score;
    EXPECT_GE(score, 4321 - 5 * 64);
    EXPECT_EQ(paint(), expected({{10, 30, "You score: %5d", score}}, GameOverBanner, HorizonBackdrop));
    EXPECT_EQ(Settings.hiscores[0], uint32_t(score));

    press(dev, KeySelect);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(MenuCursor, 0) << "after a game the menu shows new game again";
    paint();
    press(dev, '8');
    press(dev, '8');
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Hiscores);
    EXPECT_EQ(paint(), expected(hiscoreTexts(uint32_t(score), 0, 0), HiscoresBanner, HorizonBackdrop));
    press(dev, KeySelect);
    EXPECT_EQ(screenState, MainMenu);
}

}  // namespace
