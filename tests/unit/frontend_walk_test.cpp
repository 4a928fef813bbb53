// A player's walk through the front end on the device: the intro, the title,
// every menu entry, a game to its end and the hiscores that keep its score.
#include <gtest/gtest.h>

#include "device/device.h"
#include "frontend/frontend.h"
#include "frontend_screen.h"
#include "golden.h"
#include "game/world.h"
#include "store/settings.h"
#include "support.h"

namespace {

using namespace frontend_test;
using FrontEndWalk = ScreenFixture;
using test::matchesGolden;

// Plays through the front end as a user would, with key events and ticks on a booted device. The
// first test visits each menu entry and then boots a second device on the same workspace to see
// that the options were stored. The second plays a game until it is lost and follows the score to
// the game over and hiscores screens. Each step starts from the screen and cursor the previous one
// left, so a key added or removed shifts everything after it.
void press(device::Device& dev, uint16_t code) {
    dev.key(KeyEventPress, code);
    dev.key(KeyEventRelease, code);
}

// Puts a marker in the score and sees whether setUpGame() replaces it. Only the score is put back
// afterwards, and whatever else the set-up changed stays changed.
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
    // The limit of 200 turns an intro that never ends into a failed check instead of an endless
    // loop.
    while (screenState == Intro && paints < 200) {
        paint();
        ++paints;
    }
    // 118 paints with the scroll from 91 down to -26, and one more that only changes the state.
    EXPECT_EQ(paints, 119) << "the intro ends by itself";
    EXPECT_TRUE(matchesGolden("Title", paint().data()));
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
    EXPECT_TRUE(matchesGolden("Options.speed3.count11.cursor2", paint().data()));
    press(dev, KeySelect);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(Settings.shipSpeed, 3);
    EXPECT_EQ(Settings.ufoCount, 11);

    press(dev, '8');  // hiscores
    press(dev, KeySelect);
    EXPECT_TRUE(matchesGolden("Hiscores.0.0.0", paint().data()));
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
    // The about text ended without a key, so the cursor still stands on its entry, and the next
    // step down wraps from 4 to 0.
    EXPECT_EQ(MenuCursor, 4);

    press(dev, KeyCursorDown);  // wraps to new game
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Game);
    paint();
    press(dev, KeyBack);
    EXPECT_EQ(screenState, Title) << "an abandoned game goes to the title";
    press(dev, KeySelect);
    EXPECT_EQ(screenState, MainMenu);

    // The first device is shut down before the second boots from the same workspace. The fixture's
    // TearDown calls teardown on the first one again, so a repeated call has to be accepted.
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
    // Painting the menu is what sets up the next game, so it has to happen before the select.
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
        // Written before each frame, so that points from earlier frames do not add up.
        Player.score = 4321;
        UfoTable[0] = {int8_t(Player.x + 4), int8_t(Player.y + 4), 1, 0};
        paint();
        ++frames;
    }
    ASSERT_EQ(screenState, GameOver);
    const int32_t score = Player.score;
    // The last frame may still change the score, so the test accepts 4001 or more and uses the
    // value found from here on.
    EXPECT_GE(score, 4321 - 5 * 64);
    EXPECT_TRUE(matchesGolden("GameOver.score" + std::to_string(score), paint().data()));
    EXPECT_EQ(Settings.hiscores[0], uint32_t(score));

    press(dev, KeySelect);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(MenuCursor, 0) << "after a game the menu shows new game again";
    paint();
    // Two steps down from entry 0 reach entry 2, the hiscores.
    press(dev, '8');
    press(dev, '8');
    press(dev, KeySelect);
    ASSERT_EQ(screenState, Hiscores);
    EXPECT_TRUE(matchesGolden("Hiscores." + std::to_string(score) + ".0.0", paint().data()));
    press(dev, KeySelect);
    EXPECT_EQ(screenState, MainMenu);
}

}  // namespace
