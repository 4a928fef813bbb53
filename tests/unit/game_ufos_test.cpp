// UFO drift, escapes at the bottom, respawns and the order of their random draws.
#include "game_fixture.h"

namespace {

using gametest::GameTest;
using gametest::Lcg;

// The column step runs from -4 to 4 and the row step from -1 to the level less 2. A draw spent on
// the dead record 1 would shift the sequence and give record 2 the wrong place.
TEST_F(GameTest, EachVisitedUfoDrawsItsColumnThenItsRowStep) {
    ufo(0, 30, 10);
    ufo(1, 50, 12).alive = 0;  // never prepared: skipped without a draw
    ufo(2, -100, 20);
    ufo(3, 70, 30);
    // The ufo helper raised the count to 4 when it placed record 3.
    liveUfoCount = 3;  // record 3 lies beyond the count
    level = 9;
    Lcg reference{RandomState};
    const int x0 = 30 + int(reference.next(9)) - 4, y0 = 10 + int(reference.next(9)) - 1;
    const int x2 = -100 + int(reference.next(9)) - 4, y2 = 20 + int(reference.next(9)) - 1;
    ufoStep();
    EXPECT_EQ(UfoTable[0].x, x0);
    EXPECT_EQ(UfoTable[0].y, y0);
    EXPECT_EQ(UfoTable[1].x, 50);
    EXPECT_EQ(UfoTable[2].x, x2);
    EXPECT_EQ(UfoTable[2].y, y2);
    EXPECT_EQ(UfoTable[3].x, 70);
    EXPECT_EQ(RandomState, reference.state);
}

// One UFO can respawn three times in a frame, as each check works on the place the one before it
// left. Changing the order of the checks changes which draw each respawn gets, and so every later
// place.
TEST_F(GameTest, EscapeShotAndRamRespawnsDrawInThatOrder) {
    // UFO 0 escapes, its respawn is hit by a shot, the next respawn rams the ship
    // at row 1; UFO 1 then takes its two draws.
    Lcg reference{RandomState};
    const int driftX = int(reference.next(9)) - 4, driftY = int(reference.next(level)) - 1;
    const int afterEscape = 10 + int(reference.next(76));
    const int afterHit = 10 + int(reference.next(76));
    const int afterRam = 10 + int(reference.next(76));
    reference.next(9);
    reference.next(level);
    ufo(0, 60 - driftX, 87 - driftY);
    ufo(1, 20, 20);
    // It rises to row 4 before the UFOs are handled, which is the centre of a UFO just respawned
    // on row 0.
    shot(4, afterEscape + 4, 4 + 5, 0, -5);
    // This puts the ship's centre at row 9, straight below the second respawn's centre at row 4:
    // five pixels apart, a ram.
    Player.x = int8_t(afterHit - 4);
    Player.y = 1;
    // Less than the 5 points an escape costs at this level, so a missing floor would end in 7
    // instead of 10.
    Player.score = 2;

    frame();

    EXPECT_EQ(UfoTable[0].x, afterRam);
    EXPECT_EQ(UfoTable[0].y, 0);
    EXPECT_EQ(ShotTable[4].active, 0);
    EXPECT_EQ(Player.score, 0 + 2 * 5) << "floored at 0 by the escape, then the hit";
    EXPECT_EQ(Player.lives, StartLives - 1);
    EXPECT_EQ(RandomState, reference.state);
}

TEST_F(GameTest, NoUfoIsVisitedAtACountOfZero) {
    for (int j = 0; j < UfoCount; ++j) ufo(j, 30, 30);
    liveUfoCount = 0;
    const uint32_t before = RandomState;
    frame();
    EXPECT_EQ(RandomState, before);
    EXPECT_EQ(UfoTable[5].y, 30);
}

TEST_F(GameTest, CountsPastTheTableVisitAllSixtyFourRecordsOnce) {
    for (int j = 0; j < UfoCount; ++j) ufo(j, 10 + j, 0);
    for (int count : {64, 65, 130, 255}) {
        liveUfoCount = uint8_t(count);
        Lcg reference{RandomState};
        // Two draws for each of the 64 records and no more. At level 5 a UFO falls at most 3 rows
        // a pass, so four passes from row 0 reach neither the ship nor the bottom, and no respawn
        // adds a draw.
        for (int j = 0; j < 2 * UfoCount; ++j) reference.next(level);
        ufoStep();
        EXPECT_EQ(RandomState, reference.state) << count;
        EXPECT_EQ(liveUfoCount, count) << "the count itself is left alone";
    }
}

struct EscapeCase {
    int finalY;
    int score, level;
    bool escapes;
    int wantScore;
};

TEST_F(GameTest, UfosBelowRow86EscapeAndCostTheLevel) {
    const EscapeCase cases[] = {
        {86, 100, 5, false, 100},
        {87, 100, 5, true, 95},
        {87, 3, 5, true, 0},
        {90, 7, 7, true, 0},
        {88, 50, 7, true, 43},
        {-128, 50, 50, false, 50},
        // The 32-bit score wraps as the machine's does: from the lowest value up to the top.
        {87, INT32_MIN, 5, true, INT32_MAX - 4},
        {87, INT32_MIN + 4, 5, true, INT32_MAX},
        {87, INT32_MIN + 5, 5, true, 0},
    };
    for (const EscapeCase& c : cases) {
        quietWorld();
        level = uint8_t(c.level);
        Player.score = c.score;
        Lcg reference{RandomState};
        const int driftX = int(reference.next(9)) - 4, driftY = int(reference.next(level)) - 1;
        // Before its move the UFO stands where this drift carries it to the wanted row.
        ufo(0, 40 - driftX, int8_t(c.finalY - driftY));
        const int respawnX = 10 + int(Lcg{reference}.next(76));
        frame();
        EXPECT_EQ(Player.score, c.wantScore) << c.finalY;
        EXPECT_EQ(UfoTable[0].y, c.escapes ? 0 : c.finalY) << c.finalY;
        EXPECT_EQ(UfoTable[0].x, c.escapes ? respawnX : 40) << c.finalY;
        if (c.escapes) {
            EXPECT_TRUE(gametest::backShows(UfoSprite, respawnX, 0)) << "drawn on the top row";
            reference.next(76);
        }
        EXPECT_EQ(RandomState, reference.state) << c.finalY;
    }
}

TEST_F(GameTest, ADeepStepWrapsToANegativeRowWithoutAnEscape) {
    // Search for a generator state whose row step at level 50 is 42: 86 + 42 wraps to -128.
    level = 50;
    uint32_t seed = 1;
    for (;; ++seed) {
        Lcg probe{seed};
        probe.next(9);
        // The step is the draw less one, so 43 gives 42. The draw before it stands for the column,
        // which comes first.
        if (probe.next(level) == 43) break;
    }
    RandomState = seed;
    Lcg reference{seed};
    const int driftX = int(reference.next(9)) - 4;
    reference.next(level);
    ufo(0, 40, 86);
    Player.score = 500;
    frame();
    EXPECT_EQ(UfoTable[0].y, -128);
    EXPECT_EQ(UfoTable[0].x, 40 + driftX);
    EXPECT_EQ(Player.score, 500);
    EXPECT_EQ(RandomState, reference.state);
}

TEST_F(GameTest, RespawnPutsTheUfoOnTheTopRowAndLeavesItsFlag) {
    Ufo& u = ufo(9, -80, 77);
    // A value other than 1 shows that the flag is kept and not merely set again.
    u.alive = 5;
    Lcg reference{RandomState};
    respawnUfo(9);
    EXPECT_EQ(u.x, 10 + int(reference.next(76)));
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.alive, 5);
}

}  // namespace
