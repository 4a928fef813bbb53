// Hits, rams, points, weapon upgrades, lives, the end of a game and the hiscore list.
#include "game_fixture.h"
#include "golden.h"

namespace {

using gametest::GameTest;
using gametest::Lcg;

// The reach is a circle with its edge included: (3, 4) gives 9 + 16 = 25 and hits, (5, 1) gives 26
// and misses. testShots moves nothing, so each offset is judged exactly as placed.
TEST_F(GameTest, AShotHitsWithinFivePixelsOfTheUfosCentre) {
    // UFO at (30, 30): its centre is (34, 34).
    struct Offset {
        int dx, dy;  // of the shot from the UFO's centre
        bool hit;
    };
    const Offset offsets[] = {
        {0, 0, true},   {5, 0, true},   {-5, 0, true}, {0, 5, true},  {0, -5, true},  {3, 4, true},
        {-4, -3, true}, {6, 0, false},  {0, -6, false}, {4, 4, false}, {5, 1, false}, {-1, 5, false},
        {-4, -4, false}, {40, 0, false},
    };
    for (const Offset& o : offsets) {
        quietWorld();
        ufo(0, 30, 30);
        const Shot& s = shot(7, 34 + o.dx, 34 + o.dy, 0, -5);
        const bool hit = o.hit;
        Lcg reference{RandomState};
        // A hit sends the UFO back to row 0 at a column from 10 to 85, taken from one draw. It is
        // predicted here because testShots advances the real generator.
        const int respawnX = 10 + int(reference.next(76));
        testShots(0);
        EXPECT_EQ(s.active == 0, hit) << o.dx << "," << o.dy;
        EXPECT_EQ(Player.score, hit ? 2 * StartLevel : 0) << o.dx << "," << o.dy;
        EXPECT_EQ(UfoTable[0].y, hit ? 0 : 30) << o.dx << "," << o.dy;
        EXPECT_EQ(UfoTable[0].x, hit ? respawnX : 30) << o.dx << "," << o.dy;
        // A hit spends exactly that one draw; a miss must not reach the same state.
        EXPECT_EQ(RandomState == reference.state, hit) << o.dx << "," << o.dy;
    }
}

// The squared distance may be at most 100: (6, 8) gives 100 and rams, (10, 1) gives 101 and does
// not.
TEST_F(GameTest, AUfoRamsTheShipWithinTenPixelsOfItsCentre) {
    // Ship at (40, 40): its centre is (48, 48); the UFO's centre is (ux + 4, uy + 4).
    struct Offset {
        int dx, dy;  // of the UFO's centre from the ship's
        bool ram;
    };
    const Offset offsets[] = {
        {0, 0, true},   {10, 0, true},  {-10, 0, true}, {0, 10, true}, {0, -10, true}, {6, 8, true},
        {-8, 6, true},  {11, 0, false}, {0, -11, false}, {7, 8, false}, {8, 7, false}, {-8, -7, false},
        {10, 1, false},
    };
    for (const Offset& o : offsets) {
        quietWorld();
        // Row, facing, weapon and upgrade base all differ from what a ram sets them to, so a
        // skipped reset shows up.
        Player = PlayerRecord{40, 40, 2, 3, 2, 120, 20};
        level = 9;
        ufo(0, 44 + o.dx, 44 + o.dy);
        const bool ram = o.ram;
        testShip(0);
        EXPECT_EQ(Player.lives, ram ? 1 : 2) << o.dx << "," << o.dy;
        EXPECT_EQ(Player.x, ram ? ShipStartX : 40) << o.dx << "," << o.dy;
        EXPECT_EQ(Player.y, ram ? ShipStartY : 40) << o.dx << "," << o.dy;
        EXPECT_EQ(Player.facing, ram ? 0 : 2) << o.dx << "," << o.dy;
        EXPECT_EQ(Player.weaponLevel, ram ? 0 : 3) << o.dx << "," << o.dy;
        // The base moves up to the present score, so the points towards the next weapon are
        // counted afresh after a ram.
        EXPECT_EQ(Player.upgradeBase, ram ? 120 : 20) << o.dx << "," << o.dy;
        EXPECT_EQ(Player.score, 120) << "a ram costs no points";
        EXPECT_EQ(level, ram ? 8 : 9) << o.dx << "," << o.dy;
        EXPECT_EQ(UfoTable[0].y, ram ? 0 : 44 + o.dy) << o.dx << "," << o.dy;
        EXPECT_EQ(screenState, Game);
    }
}

TEST_F(GameTest, ARamLowersTheLevelButNotBelowFive) {
    struct Case {
        int before, after;
    };
    const Case cases[] = {{5, 5}, {6, 5}, {7, 6}, {44, 43}, {255, 254}};
    for (const Case& c : cases) {
        quietWorld();
        level = uint8_t(c.before);
        // Four pixels in from the ship's corner puts both centres on the same point, a certain
        // ram.
        ufo(0, ShipStartX + 4, ShipStartY + 4);
        testShip(0);
        EXPECT_EQ(level, c.after) << c.before;
    }
}

// UFOs are handled one after another, each drifting and being tested before the next one moves.
// The ram by UFO 0 therefore already lowers the level from 9 to 8 for UFO 1, whose row step is
// drawn from 8 values instead of 9.
TEST_F(GameTest, UfosAfterARamDriftWithTheLoweredLevel) {
    level = 9;
    Lcg reference{RandomState};
    // Declarators are evaluated from left to right, so the column draw comes before the row draw,
    // as in the game. The draw from 76 after it is the rammed UFO's respawn.
    const int x0 = int(reference.next(9)) - 4, y0 = int(reference.next(9)) - 1;
    reference.next(76);
    const int x1 = int(reference.next(9)) - 4, y1 = int(reference.next(8)) - 1;
    // Taking the predicted drift off the start place lets the UFO land exactly on the ship's
    // centre. Other tests here that run a whole frame place their UFOs in the same way.
    ufo(0, ShipStartX + 4 - x0, ShipStartY + 4 - y0);
    ufo(1, 20, 30);
    frame();
    EXPECT_EQ(level, 8);
    EXPECT_EQ(UfoTable[1].x, 20 + x1);
    EXPECT_EQ(UfoTable[1].y, 30 + y1);
    EXPECT_EQ(RandomState, reference.state);
}

TEST_F(GameTest, AUfoTakesOneHitPerFrameAndOtherShotsFlyOn) {
    ufo(0, 30, 30);
    ufo(1, 60, 30);
    shot(3, 34, 34, 0, -5);
    shot(7, 35, 34, 1, -5);  // also in reach of UFO 0
    shot(9, 64, 34, 0, -5);
    testShots(0);
    EXPECT_EQ(ShotTable[3].active, 0) << "the lower-numbered shot is used up";
    EXPECT_EQ(ShotTable[7].active, 1);
    EXPECT_EQ(Player.score, 10);
    // The spared shot, once in reach of another UFO, is still live for it.
    ShotTable[7].x = 64;
    ShotTable[7].y = 36;
    testShots(1);
    EXPECT_EQ(ShotTable[7].active, 0) << "a spared shot may hit a later UFO in the same frame";
    // Shot 9 lies on the centre of UFO 1 and shot 7 two rows below it, yet shot 7 is used up: slot
    // order decides, not nearness.
    EXPECT_EQ(ShotTable[9].active, 1);
    EXPECT_EQ(Player.score, 20);
}

// shotNear is a cheap filter ahead of the exact test. Seeing too much only costs time, but a shot
// it overlooks would fly through a UFO, so misses must be zero.
TEST_F(GameTest, TheQuickLookFindsEveryShotThatWouldHit) {
    // Every UFO place against every shot place a byte can hold, in the table's
    // last slot and in its first: where the exact test hits, the look must see
    // the shot (it may see more: the exact test decides).
    const int ufoPlaces[][2] = {{30, 30}, {-128, -128}, {127, 127}, {-3, 120}, {124, -126}};
    for (const int slot : {ShotCount - 1, 0})
        for (const auto& u : ufoPlaces) {
            int misses = 0, seen = 0;
            for (int sx = -128; sx <= 127; ++sx)
                for (int sy = -128; sy <= 127; ++sy) {
                    hostMemset(ShotTable, 0, ShotTableBytes);
                    ufo(0, u[0], u[1]);
                    shot(slot, sx, sy, 0, -5);
                    ShotPlaces places;
                    // The places are taken from the shot table as it stands, so they have to be
                    // filled again after every change to it.
                    placeShots(places);
                    const bool near = shotNear(places, 0);
                    seen += near;
                    const int dx = sx - u[0] - 4, dy = sy - u[1] - 4;
                    if (dx * dx + dy * dy <= HitDistanceSquared && !near) ++misses;
                }
            EXPECT_EQ(misses, 0) << "UFO at " << u[0] << "," << u[1] << ", slot " << slot;
            // Byte arithmetic wraps, so the square stays whole at the edges: for a UFO at -128 the
            // centre is -124, and the column at -129 is seen as 127.
            EXPECT_EQ(seen, 121) << "the 11 x 11 square around the centre, wrapped";
            // The loops leave the shot at (127, 127), which is inside the square of the UFO at
            // (127, 127). There only the cleared flag can hide it.
            ShotTable[slot].active = 0;
            ShotPlaces places;
            placeShots(places);
            EXPECT_FALSE(shotNear(places, 0)) << "a shot not in flight is never near";
        }
}

struct UpgradeCase {
    int weapon, base, scoreBefore;
    // Whether the threshold is reached and the base moves; at weapon 4 this happens without a
    // higher weapon.
    bool upgrades;
    int wantWeapon;
};

// The points needed since the base are 200 times the cube of the weapon level plus one: 200, 1600,
// 5400, 12800, 25000. For weapon 2 with base 50 that is a score of 5450. A base above the score
// gives a negative or tiny gain and must not upgrade.
TEST_F(GameTest, TheWeaponGrowsAtTheCubedThresholds) {
    // At level 5 a hit is worth 10: a score 10 short of the threshold reaches it.
    const UpgradeCase cases[] = {
        {0, 0, 190, true, 1},          {0, 0, 189, false, 0},         {1, 200, 1790, true, 2},
        {1, 200, 1789, false, 1},      {2, 50, 5440, true, 3},        {2, 50, 5439, false, 2},
        {3, 0, 12790, true, 4},        {3, 0, 12789, false, 3},       {4, 1000, 25990, true, 4},
        {4, 1000, 25989, false, 4},    {1, 300, 290, false, 1},       {0, 500, 495, false, 0},
    };
    for (const UpgradeCase& c : cases) {
        quietWorld();
        Player.weaponLevel = int8_t(c.weapon);
        Player.upgradeBase = c.base;
        Player.score = c.scoreBefore;
        ufo(0, 30, 30);
        shot(0, 34, 34, 0, -5);
        testShots(0);
        EXPECT_EQ(Player.score, c.scoreBefore + 10);
        EXPECT_EQ(Player.weaponLevel, c.wantWeapon) << c.weapon << " at " << c.scoreBefore;
        EXPECT_EQ(Player.upgradeBase, c.upgrades ? c.scoreBefore + 10 : c.base) << c.weapon << " at " << c.scoreBefore;
    }
}

TEST_F(GameTest, TheTwentiethHitFromAFreshGameBringsTheFirstUpgrade) {
    for (int hit = 1; hit <= 20; ++hit) {
        // Both have to be set up again for every hit, since the last one used up the shot and sent
        // the UFO to the top row.
        ufo(0, 30, 30);
        shot(0, 34, 34, 0, -5);
        testShots(0);
        EXPECT_EQ(Player.weaponLevel, hit < 20 ? 0 : 1) << hit;
    }
    EXPECT_EQ(Player.score, 200);
    EXPECT_EQ(Player.upgradeBase, 200);
}

TEST_F(GameTest, TheLastLifeEndsTheGameOnceAndEntersTheScore) {
    Settings.hiscores[0] = 300;
    Settings.hiscores[1] = 40;
    // Zero is still a playable count. The first ram makes it -1 and ends the game, the second
    // makes it -2 and must not enter the score again.
    Player.lives = 0;
    Player.score = 55;
    Player.x = 10;
    Player.y = 10;
    // UFO 0 rams the ship where it stands; UFO 1, after its own drift, sits on the
    // reset ship at (40, 65) and rams it again in the same frame.
    Lcg reference{RandomState};
    const int x0 = int(reference.next(9)) - 4, y0 = int(reference.next(level)) - 1;
    reference.next(76);
    // The level is still 5 here, because a ram cannot lower it further, so the same range predicts
    // the second UFO's row step.
    const int x1 = int(reference.next(9)) - 4, y1 = int(reference.next(level)) - 1;
    ufo(0, 14 - x0, 14 - y0);
    ufo(1, 44 - x1, 69 - y1);

    frame();

    EXPECT_EQ(Player.lives, -2);
    EXPECT_EQ(screenState, GameOver);
    EXPECT_EQ(Settings.hiscores[0], 300u);
    EXPECT_EQ(Settings.hiscores[1], 55u);
    // A second entry of 55 would have pushed the 40 off the list.
    EXPECT_EQ(Settings.hiscores[2], 40u) << "entered once";
    EXPECT_EQ(Player.x, ShipStartX);
    EXPECT_EQ(Player.y, ShipStartY);
    EXPECT_EQ(Player.weaponLevel, 0);
}

TEST_F(GameTest, TheFrameThatEndsTheGameRunsToItsEnd) {
    Player.lives = 0;
    Player.score = 1234;
    Lcg reference{RandomState};
    const int x0 = int(reference.next(9)) - 4, y0 = int(reference.next(level)) - 1;
    reference.next(76);
    const int x1 = int(reference.next(9)) - 4, y1 = int(reference.next(level)) - 1;
    ufo(0, ShipStartX + 4 - x0, ShipStartY + 4 - y0);
    // This UFO lands at (10, 20), far from the reset ship, so it shows plain movement after the
    // game has ended.
    ufo(1, 10 - x1, 20 - y1);

    frame();

    EXPECT_EQ(screenState, GameOver);
    EXPECT_EQ(UfoTable[1].x, 10) << "the UFOs after the final ram still move";
    EXPECT_EQ(UfoTable[1].y, 20);
    EXPECT_TRUE(gametest::backShows(playerSprite(0), ShipStartX, ShipStartY));
    // The status line shows the count after the hit: "lifes: -1", and the score 1234.
    EXPECT_TRUE(test::matchesGolden("Game.lastFrame", dev.displayMemory()));
}

// The last ram comes first in the frame; a UFO after it is still hit. The score
// entered is the one the GAME OVER screen shows, with that hit.
TEST_F(GameTest, TheScoreEnteredIsTheOneTheGameOverScreenShows) {
    Settings.hiscores[0] = 300;
    Player.lives = 0;
    Player.score = 55;
    Lcg reference{RandomState};
    const int x0 = int(reference.next(9)) - 4, y0 = int(reference.next(level)) - 1;
    reference.next(76);
    const int x1 = int(reference.next(9)) - 4, y1 = int(reference.next(level)) - 1;
    ufo(0, ShipStartX + 4 - x0, ShipStartY + 4 - y0);
    ufo(1, 60 - x1, 20 - y1);
    // Shots move before the UFOs are tested. This one rises from row 29 to row 24, the centre of
    // UFO 1 once that has drifted to (60, 20).
    shot(0, 64, 24 + 5, 0, -5);

    frame();

    ASSERT_EQ(screenState, GameOver);
    EXPECT_EQ(Player.score, 55 + 2 * StartLevel) << "the UFO after the final ram was hit";
    EXPECT_EQ(Settings.hiscores[0], 300u);
    // Entering at the moment of the ram would store 55. The list must hold 65, so the entry has to
    // wait until the remaining UFOs are done.
    EXPECT_EQ(Settings.hiscores[1], uint32_t(Player.score));
    EXPECT_EQ(Settings.hiscores[2], 0u) << "entered once";
}

struct HiscoreCase {
    uint32_t before[3];
    int32_t score;
    uint32_t after[3];
};

// Entries below the new score move down one place and the last is lost: 250 into 300, 200, 100
// leaves 300, 250, 200. No device is booted, as only the global Settings is used.
TEST(GameHiscores, TheScoreEntersAboveTheFirstEqualOrLowerEntry) {
    const HiscoreCase cases[] = {
        {{300, 200, 100}, 200, {300, 200, 200}},
        {{300, 200, 100}, 99, {300, 200, 100}},
        {{300, 200, 100}, 100, {300, 200, 100}},
        {{300, 200, 100}, 101, {300, 200, 101}},
        {{300, 200, 100}, 250, {300, 250, 200}},
        {{300, 200, 100}, 300, {300, 300, 200}},
        {{300, 200, 100}, 1000, {1000, 300, 200}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{0, 0, 0}, 7, {7, 0, 0}},
        // Compared unsigned: a stored value above 2^31 stays on top.
        {{0x80000000u, 0, 0}, 100, {0x80000000u, 100, 0}},
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 5, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (const HiscoreCase& c : cases) {
        for (int i = 0; i < 3; ++i) Settings.hiscores[i] = c.before[i];
        enterHiscore(c.score);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Settings.hiscores[i], c.after[i]) << c.score << " slot " << i;
    }
}

}  // namespace
