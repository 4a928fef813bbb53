// The playfield's layers, its copy to the display and the status line.
#include "game_fixture.h"

namespace {

using gametest::GameTest;
using gametest::Lcg;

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

    // Compose the same picture from the positions the frame used and compare.
    std::vector<uint8_t> shown(BackBuffer, BackBuffer + DisplayBytes);
    hostMemset(BackBuffer, 0, DisplayBytes);
    BackBuffer[12 * DisplayWidth + 62] = 3;
    BackBuffer[80 * DisplayWidth + 5] = 3;
    blitSprite(60, 10, UfoSprite, SkyValue, BackLayer);
    blitSprite(63, 12, UfoSprite, SkyValue, BackLayer);
    blitSprite(30, 30, playerSprite(2), SkyValue, BackLayer);
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), BackBuffer));
    EXPECT_EQ(RandomState, reference.state);
}

TEST_F(GameTest, TheHudCopiesThePlayfieldRowsAndInvertsOnlyTheStatusLine) {
    for (int i = 0; i < DisplayBytes; ++i) BackBuffer[i] = uint8_t(i * 7 % 4);
    uint8_t* display = dev.displayMemory();
    std::fill_n(display, DisplayBytes, uint8_t(3));
    Player.score = 123456;
    Player.lives = 2;

    drawHud(nullptr);

    EXPECT_TRUE(std::equal(BackBuffer, BackBuffer + PlayfieldBytes, display)) << "rows 0..85 copied unchanged";
    std::vector<uint8_t> expected(display + PlayfieldBytes, display + DisplayBytes);
    std::fill_n(display, DisplayBytes, uint8_t(3));
    drawText(nullptr, 0, HudTop, "score: %5d", 123456);
    drawText(nullptr, 65, HudTop, "lifes: %d", 2);
    for (int i = PlayfieldBytes; i < DisplayBytes; ++i) {
        ASSERT_EQ(expected[i - PlayfieldBytes], 3 - display[i]) << "status pixel " << i;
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
