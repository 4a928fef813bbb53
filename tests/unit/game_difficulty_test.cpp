// Difficulty from time in play: one more UFO every 100 ticks, one level every 250.
#include "game_fixture.h"
#include "shell/shell.h"

namespace {

using gametest::GameTest;

TEST_F(GameTest, TicksRaiseTheUfoCountAndTheLevelOnTheirCycle) {
    liveUfoCount = 8;
    for (int tick = 1; tick <= 350; ++tick) {
        difficultyTick();
        // The tick count restarts at 0 when the level rises on tick 250, so the third UFO comes
        // 100 ticks after that, at 350 and not at 300. Tick 250 itself adds none.
        const int wantUfos = 8 + (tick >= 100) + (tick >= 200) + (tick >= 350);
        ASSERT_EQ(liveUfoCount, wantUfos) << "tick " << tick;
        ASSERT_EQ(level, StartLevel + (tick >= 250)) << "tick " << tick;
        ASSERT_EQ(gameTicks, uint32_t(tick < 250 ? tick : tick - 250)) << "tick " << tick;
    }
}

TEST_F(GameTest, NoCountingOutsideTheGame) {
    // One tick short of a UFO step, so even a single counted tick would show in both counters.
    gameTicks = 99;
    liveUfoCount = 8;
    const uint8_t states[] = {Intro, Title, MainMenu, GameOver, Help, Hiscores, Options, About, 9};
    for (uint8_t state : states) {
        screenState = state;
        for (int tick = 0; tick < 300; ++tick) tickHook(dev.view());
        EXPECT_EQ(gameTicks, 99u) << int(state);
        EXPECT_EQ(liveUfoCount, 8) << int(state);
        EXPECT_EQ(level, StartLevel) << int(state);
    }
}

TEST_F(GameTest, TheUfoCountWrapsAndTheLevelStopsAtItsTop) {
    liveUfoCount = 255;
    gameTicks = 99;
    difficultyTick();
    EXPECT_EQ(liveUfoCount, 0);
    level = 254;
    gameTicks = 249;
    difficultyTick();
    EXPECT_EQ(level, 255);
    EXPECT_EQ(gameTicks, 0u);
    // Three whole cycles from tick 0, each adding a UFO at 100 and at 200, take the count from 0
    // to 6.
    for (int tick = 0; tick < 250 * 3; ++tick) difficultyTick();
    EXPECT_EQ(level, MaximumLevel) << "held, never 0";
    EXPECT_EQ(liveUfoCount, 6);
}

TEST_F(GameTest, FramesAtTheTopLevelDrawTwoToFiveNumbersPerUfo) {
    level = MaximumLevel;
    for (int j = 0; j < UfoCount; ++j) ufo(j, j, 0);
    for (int f = 0; f < 200; ++f) {
        gametest::Lcg reference{RandomState};
        // The game frame itself: rams end the game early here, and the count is the frame's.
        gameFrame(nullptr);
        int draws = 0;
        // Steps a copy of the generator from its state before the frame to its state after it,
        // which counts the draws. The argument of next does not affect the state, and the cap ends
        // the loop if the two never meet.
        while (reference.state != RandomState && draws < 1000) {
            reference.next(1);
            ++draws;
        }
        // Each UFO takes two drift draws and at most three respawn draws: escape, hit and ram.
        ASSERT_GE(draws, 2 * UfoCount) << "frame " << f;
        ASSERT_LE(draws, 5 * UfoCount) << "frame " << f;
        ASSERT_GE(Player.score, 0);
    }
}

}  // namespace
