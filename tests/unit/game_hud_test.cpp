// The playfield's layers, its copy to the display and the status line.
#include "game_fixture.h"
#include "golden.h"

namespace {

using gametest::GameTest;
using gametest::Lcg;
using test::matchesGolden;

TEST_F(GameTest, TheFrameLayersShotsUfosAndTheShipInThatOrder) {
    Player.x = 30;
    Player.y = 30;
    Player.facing = 2;
    level = 1;  // every UFO rises one row, so no hit or ram moves anything
    Lcg reference{RandomState};
    const int d0 = int(reference.next(9)) - 4;
    reference.next(1);
    const int d1 = int(reference.next(9)) - 4;
    reference.next(1);
    ufo(0, 60 - d0, 11);
    ufo(1, 63 - d1, 13);
    ufo(2, 0, 0).alive = 0;
    shot(0, 62, 12, 0, -5);  // under UFO 0, and out of its reach once moved
    shot(1, 5, 80, 2, -4);

    frame();

    // Shots at (62, 12), under the first UFO, and (5, 80); UFOs at (60, 10)
    // and (63, 12), the second over the first; the ship at (30, 30).
    EXPECT_TRUE(matchesGolden("Game.layers", BackBuffer));
    EXPECT_EQ(back(5, 80), 3);
    EXPECT_TRUE(gametest::backShows(UfoSprite, 63, 12)) << "the later UFO over the earlier";
    EXPECT_TRUE(gametest::backShows(playerSprite(2), 30, 30));
    EXPECT_EQ(RandomState, reference.state);
}

// The status line for a plain game, the widest score and lives that can be
// shown, and a game that has just lost its last ship.
TEST_F(GameTest, TheHudCopiesThePlayfieldRowsAndInvertsOnlyTheStatusLine) {
    struct Case {
        int32_t score;
        int8_t lives;
    } cases[] = {{123456, 2}, {0, 3}, {INT32_MIN, -128}, {99999, -1}};
    for (const Case& c : cases) {
        for (int i = 0; i < DisplayBytes; ++i) BackBuffer[i] = uint8_t(i * 7 % 4);
        uint8_t* display = dev.displayMemory();
        std::fill_n(display, DisplayBytes, uint8_t(3));
        Player.score = c.score;
        Player.lives = c.lives;

        drawHud(nullptr);

        EXPECT_TRUE(std::equal(BackBuffer, BackBuffer + PlayfieldBytes, display)) << "rows 0..85 copied unchanged";
        EXPECT_TRUE(matchesGolden("Hud.score" + std::to_string(c.score) + ".lives" + std::to_string(c.lives), display));
    }
}

TEST_F(GameTest, UfosInTheStatusRowsArePlayedButNotShown) {
    level = 1;
    Lcg reference{RandomState};
    const int d0 = int(reference.next(9)) - 4;
    ufo(0, 40 - d0, 81);  // rises to row 80: rows 80..85 shown, 86..87 not
    frame();
    const uint8_t* display = dev.displayMemory();
    for (int row = 80; row < HudTop; ++row)
        for (int column = 0; column < UfoWidth; ++column) {
            EXPECT_EQ(display[row * DisplayWidth + 40 + column], BackBuffer[row * DisplayWidth + 40 + column]);
        }
    EXPECT_TRUE(gametest::backShows(UfoSprite, 40, 80)) << "still drawn into the hidden rows";
    EXPECT_EQ(UfoTable[0].y, 80);
}

}  // namespace
