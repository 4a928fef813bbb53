// A headless run in process: event timing, the state snapshot and the files it leaves.
#include <gtest/gtest.h>

#include "frontend/frontend.h"
#include "game/world.h"
#include "ports/common/frame_hash.h"
#include "ports/headless/runner.h"
#include "support.h"

namespace {

headless::RunOptions optionsFor(const test::Workspace& ws, uint32_t ticks, std::vector<headless::KeyEvent> events = {}) {
    headless::RunOptions o;
    o.device = ws.options(99);
    o.ticks = ticks;
    o.events = std::move(events);
    headless::orderEvents(o.events);
    return o;
}

TEST(HeadlessRun, WritesTheSettingsAndFreesEverything) {
    test::Workspace ws;
    const auto result = headless::run(optionsFor(ws, 20));
    EXPECT_EQ(result.title, "Morvathelquint");
    EXPECT_EQ(result.frames.size(), 20u);
    EXPECT_EQ(test::readBytes(ws.settings()).size(), 28u);
    EXPECT_EQ(result.heapAfterTeardown.liveBlocks, 0u);
    EXPECT_TRUE(result.fileProblems.empty());
    // The last frame is the display the run ends with.
    EXPECT_EQ(result.frames.back().tick, 20u);
    EXPECT_EQ(result.frames.back().hash, ports::frameHash(device::Display(result.display)));
}

TEST(HeadlessRun, TheSnapshotIsTakenBeforeTheTablesAreFreed) {
    test::Workspace ws;
    const auto result = headless::run(optionsFor(ws, 3));
    const auto& s = result.state;
    ASSERT_TRUE(s["UfoTable"].is_array());
    EXPECT_EQ(s["UfoTable"].size(), 64u);
    EXPECT_EQ(s["ShotTable"].size(), 25u);
    EXPECT_EQ(s["screenState"], Intro);
    EXPECT_EQ(s["ScrollY"], 89);  // three rows scrolled
    EXPECT_EQ(s["Settings"]["ufoCount"], 8);
    EXPECT_EQ(s["Settings"]["hiscores"].size(), 3u);
    for (const char* key : {"x", "y", "facing", "weaponLevel", "lives", "score", "upgradeBase"})
        EXPECT_TRUE(s["Player"].contains(key)) << key;
    for (const char* key : {"MenuCursor", "OptionsCursor", "InputMask", "liveUfoCount", "level", "gameTicks", "RandomState"})
        EXPECT_TRUE(s.contains(key)) << key;
}

// An event at tick T arrives after T ticks and before tick T + 1: a key that
// leaves the title at T shows the menu in frame T + 1, not in frame T.
TEST(HeadlessRun, AnEventAtTickTArrivesBetweenTicksTAndTPlus1) {
    test::Workspace ws;
    headless::run(optionsFor(ws, 0));  // a stored record: the next runs start at the title
    const auto stay = headless::run(optionsFor(ws, 6));
    const auto leave = headless::run(optionsFor(ws, 6, {{3, KeyEventPress, 86}}));
    ASSERT_EQ(stay.frames.size(), 6u);
    ASSERT_EQ(leave.frames.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(stay.frames[i].hash, leave.frames[i].hash) << i;
    EXPECT_NE(stay.frames[3].hash, leave.frames[3].hash);
    EXPECT_EQ(stay.state["screenState"], Title);
    EXPECT_EQ(leave.state["screenState"], MainMenu);
    // An event at the last tick still arrives, before the snapshot.
    const auto last = headless::run(optionsFor(ws, 6, {{6, KeyEventPress, 53}}));
    EXPECT_EQ(last.state["InputMask"], InputFire);
}

}  // namespace
