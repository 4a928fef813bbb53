// Every field of a snapshot walked through values outside its domain through
// the headless runner's restore: each is refused with its name before anything
// runs; values at the edges of a domain are taken, and the run goes on over them.
#include <gtest/gtest.h>

#include <set>

#include "frontend/frontend.h"
#include "game/world.h"
#include "ports/common/replay.h"
#include "ports/headless/runner.h"
#include "state_walk.h"
#include "support.h"

namespace {

constexpr uint32_t SnapshotTick = 420;

struct Fixture {
    test::Workspace ws;
    ports::Replay replay;
    std::vector<uint8_t> snapshot;

    Fixture() {
        EXPECT_FALSE(ports::readReplay(std::string(MORVATHELQUINT_REPLAY_RUNS) + "/full-game.replay", replay));
        headless::RunOptions o = options(SnapshotTick);
        o.saveState = true;
        const headless::RunResult taken = headless::run(o);
        EXPECT_EQ(taken.state["screenState"], int(Game)) << "the walk starts from a game in progress";
        snapshot = taken.savedState;
    }
    headless::RunOptions options(uint32_t ticks) {
        EXPECT_FALSE(ports::restoreSettings(ws.settings(), replay.settings));
        headless::RunOptions o;
        o.device = ws.options(replay.seed);
        o.ticks = ticks;
        o.hashEveryFrame = false;
        for (const ports::ReplayEvent& e : replay.events)
            if (e.tick <= ticks) o.events.push_back({e.tick, e.kind, e.code});
        headless::orderEvents(o.events);
        return o;
    }
};

TEST(StateWalk, TheRunnerRefusesEveryValueTheSystemCannotReachAndPlaysOnFromTheRest) {
    Fixture f;
    ASSERT_FALSE(f.snapshot.empty());
    for (const walk::Case& c : walk::cases()) {
        SCOPED_TRACE(std::string(c.field) + " +" + std::to_string(c.offset));
        headless::RunOptions o = f.options(0);
        o.ticks = 60;
        o.events.clear();
        o.loadState = walk::craft(f.snapshot, c);
        // Keys after the restore, so that the restored values meet the game's rules.
        for (uint32_t t = 0; t < 60; t += 7) o.events.push_back({t, KeyEventPress, uint16_t('1' + t % 9)});
        headless::orderEvents(o.events);
        const headless::RunResult r = headless::run(o);
        if (c.refused) {
            EXPECT_NE(r.loadProblem.find("cannot reach"), std::string::npos) << r.loadProblem;
            EXPECT_TRUE(r.frames.empty()) << "nothing ran";
        } else {
            EXPECT_EQ(r.loadProblem, "");
        }
        EXPECT_EQ(r.heapAfterTeardown.liveBlocks, 0u);
    }
}

// A loaded state's held controls are let go when the key script holds nothing
// (its first event comes later), whether or not the state had a key down for them.
TEST(StateWalk, TheRunnerLetsGoOfTheControlsALoadedStateHolds) {
    Fixture f;
    ASSERT_FALSE(f.snapshot.empty());
    for (const uint32_t mask : {uint32_t(InputFire), uint32_t(InputUp | InputLeft), AllInputBits}) {
        const walk::Case c{
            "InputMask", 0, walk::le(mask, 4), false, {{"held", 0, walk::le(0, 8)}, {"held", 8, walk::le(0, 8)}}};
        headless::RunOptions o = f.options(0);
        o.ticks = 60;
        o.events.clear();
        o.loadState = walk::craft(f.snapshot, c);
        const headless::RunResult r = headless::run(o);
        ASSERT_EQ(r.loadProblem, "") << mask;
        EXPECT_EQ(r.state["InputMask"], 0) << "state's mask " << mask;
    }
}

// A field added to the state map without a case here is not walked.
TEST(StateWalk, EveryFieldOfTheStateMapIsWalked) {
    std::set<std::string> walked;
    for (const walk::Case& c : walk::cases()) walked.insert(c.field);
    for (uint32_t i = 0; i < ProgramStateCount; ++i)
        if (ProgramState[i].kind != HostStateAddress) {
            EXPECT_TRUE(walked.count(ProgramState[i].name)) << ProgramState[i].name;
        }
    for (const walk::Case& c : walk::cases()) EXPECT_TRUE(walk::placeOf(c.field)) << c.field;
}

}  // namespace
