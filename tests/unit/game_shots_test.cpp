// Shots: plotted before they move, retired off the top and the sides.
#include "game_fixture.h"

namespace {

using gametest::GameTest;

TEST_F(GameTest, AHeldFireKeyRefillsTheStraightGroupAsShotsLeave) {
    // Weapon 0 at row 68: shots start at row 72, are plotted 72, 67, ... 2, and the
    // one plotted at row 2 in frame 15 is retired in that frame.
    Player.y = 68;
    InputMask = InputFire;
    // From frame 15 on one shot leaves and, from frame 16, one starts in every frame.
    const int wantActive[] = {1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4};
    for (int f = 1; f <= 17; ++f) {
        frame();
        EXPECT_EQ(activeShots(), wantActive[f - 1]) << "after frame " << f;
        if (f == 15) {
            EXPECT_EQ(back(48, 2), 3) << "the first shot's last plot";
            EXPECT_EQ(ShotTable[0].active, 0);
        }
        if (f == 16) {
            EXPECT_EQ(ShotTable[0].active, 1) << "the sixth shot";
            // Plotted at its start (48, 72) under the ship, which is drawn over it.
            EXPECT_EQ(ShotTable[0].y, 72 - 5);
        }
    }
}

struct FlightCase {
    int x, y, dx, dy;
    int wantX, wantY;
    bool staysActive;
};

TEST_F(GameTest, ShotsArePlottedThenMovedThenRetired) {
    const FlightCase cases[] = {
        {48, 2, 0, -5, 48, -3, false},   {48, 0, 0, -5, 48, -5, false},  {48, 5, 0, -5, 48, 0, true},
        {95, 40, 2, -4, 97, 36, false},  {94, 40, 2, -4, 96, 36, false}, {93, 40, 2, -4, 95, 36, true},
        {95, 40, 1, -5, 96, 35, false},  {1, 40, -2, -4, -1, 36, false}, {2, 40, -2, -4, 0, 36, true},
        {0, 40, -1, -5, -1, 35, false},  {50, 75, 0, -5, 50, 70, true},
    };
    for (const FlightCase& c : cases) {
        hostMemset(BackBuffer, 0, DisplayBytes);
        hostMemset(ShotTable, 0, ShotTableBytes);
        const Shot& s = shot(12, c.x, c.y, c.dx, c.dy);
        moveShots();
        EXPECT_EQ(back(c.x, c.y), 3) << c.x << "," << c.y;
        EXPECT_EQ(std::count(BackBuffer, BackBuffer + DisplayBytes, 3), 1) << c.x << "," << c.y;
        EXPECT_EQ(s.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(s.y, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(s.active != 0, c.staysActive) << c.x << "," << c.y;
    }
}

TEST_F(GameTest, FreeSlotsAreNeitherPlottedNorMoved) {
    Shot& s = shot(3, 20, 20, 0, -5);
    s.active = 0;
    moveShots();
    EXPECT_EQ(s.y, 20);
    EXPECT_EQ(std::count(BackBuffer, BackBuffer + DisplayBytes, 0), DisplayBytes);
}

TEST_F(GameTest, DamagedShipSpeedsNeverPlotOutsideTheBuffer) {
    // A stand-in shot table with canaries catches any slot written past its ends.
    std::vector<Shot> guarded(ShotCount + 8, Shot{0x55, 0x55, 0x55, 0x55, 0x55, {0x55, 0x55, 0x55}});
    Shot* const original = ShotTable;
    ShotTable = guarded.data() + 4;
    for (int speed : {0, 4, 9, 60, 100, 127, 128, 200, 255}) {
        quietWorld();
        Settings.shipSpeed = uint8_t(speed);
        Player.weaponLevel = 4;
        const uint32_t holds[] = {InputFire | InputDown | InputRight, InputFire | InputUp | InputLeft,
                                  InputFire | InputDown, InputFire | InputLeft};
        for (int f = 0; f < 400; ++f) {
            InputMask = holds[(f / 7) % 4];
            frame();
            ASSERT_GE(Player.x, ShipMinX);
            ASSERT_LE(Player.x, ShipMaxX);
            ASSERT_GE(Player.y, ShipMinY);
            ASSERT_LE(Player.y, ShipMaxY);
            for (int k = 0; k < ShotCount; ++k) {
                if (ShotTable[k].active) {
                    ASSERT_GE(ShotTable[k].y, 0) << "speed " << speed;
                }
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(guarded[k].active, 0x55);
        EXPECT_EQ(guarded[4 + ShotCount + k].active, 0x55);
    }
    ShotTable = original;
}

TEST_F(GameTest, AShotBelowTheBufferFliesInBeforeItIsPlotted) {
    const Shot& s = shot(0, 30, 120, 0, -5);
    moveShots();
    EXPECT_EQ(std::count(BackBuffer, BackBuffer + DisplayBytes, 0), DisplayBytes);
    EXPECT_EQ(s.y, 115);
    EXPECT_EQ(s.active, 1);
    for (int f = 0; f < 5; ++f) moveShots();
    EXPECT_EQ(s.y, 90);
    moveShots();
    EXPECT_EQ(back(30, 90), 3);
}

}  // namespace
