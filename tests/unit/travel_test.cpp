// The time-travel layer every port runs on, with a clock the test moves: speed
// changes only the pace, rewind keeps the game's pace however often the port
// asks, a recording made with any of it replays exactly, held keys after a
// restore follow one rule, and a board run refuses the aids.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "device/device.h"
#include "game/world.h"
#include "ports/common/frame_hash.h"
#include "ports/common/travel.h"
#include "state_walk.h"
#include "support.h"

namespace {

using ports::Hold;

// Every frame shown, by tick: a jump back overwrites the ticks it returns to,
// so what is left is the timeline that survived.
struct Frames : ports::RunObserver {
    std::map<uint64_t, uint64_t> timeline;
    std::vector<std::pair<uint64_t, bool>> shown;  // tick, jumped
    std::vector<ports::ReplayEvent> keys;
    void key(uint64_t ticks, uint16_t kind, uint16_t code) override { keys.push_back({uint32_t(ticks), kind, code}); }
    void frame(uint64_t ticks, device::Display display, bool jumped) override {
        timeline[ticks] = ports::frameHash(display);
        shown.push_back({ticks, jumped});
    }
};

// One device and the layer on it, with the real clock in the test's hands.
struct Played {
    test::Workspace ws;
    device::Device dev;
    ports::Travel travel;
    Frames frames;
    int64_t nowUs = 0;

    explicit Played(ports::TravelSettings settings = {}, uint32_t seed = 3) : dev(ws.options(seed)), travel(dev, settings) {
        travel.observe(&frames);
        dev.boot();
        travel.start(nowUs);
    }
    // ms of real time, the port asking every stepMs.
    void pass(int64_t ms, int64_t stepMs = 1) {
        for (int64_t t = 0; t < ms; t += stepMs) {
            nowUs += stepMs * 1000;
            travel.update(nowUs);
        }
    }
    void press(uint32_t part, uint16_t code) { travel.keys().press(ports::HeldKeys::source(0, part), code); }
    void release(uint32_t part) { travel.keys().release(ports::HeldKeys::source(0, part)); }
    // Through the title and the menus into a game.
    void toGame() {
        for (int i = 0; i < 3; ++i) {
            press(99, KeySelect);
            pass(60);
            release(99);
            pass(60);
        }
    }
};

// The frames a replay gives played as the headless runner plays it, a tick at a time.
std::map<uint64_t, uint64_t> replayed(const ports::Replay& replay) {
    test::Workspace ws;
    EXPECT_FALSE(ports::restoreSettings(ws.settings(), replay.settings));
    device::Device dev(ws.options(replay.seed));
    dev.boot();
    ports::ReplayPlayer player(replay);
    std::map<uint64_t, uint64_t> frames;
    for (uint32_t tick = 0;; ++tick) {
        player.deliver(tick, [&](uint16_t kind, uint16_t code) { dev.key(kind, code); });
        if (tick == replay.ticks) break;
        dev.tick();
        frames[tick + 1] = ports::frameHash(dev.display());
    }
    return frames;
}

TEST(Travel, SpeedChangesOnlyThePace) {
    struct Case {
        const char* what;
        std::vector<Hold> holds;
        int slowDivisor;
        int64_t realMs;
        uint64_t ticks;  // ticks run in that time
    } const cases[] = {
        {"plain: one tick each 30 ms", {}, ports::SlowHalf, 3000, 100},
        {"fast-forward: four times", {Hold::Fast}, ports::SlowHalf, 3000, 400},
        {"slow motion: half", {Hold::Slow}, ports::SlowHalf, 3000, 50},
        {"slow motion set to a quarter", {Hold::Slow}, ports::SlowQuarter, 3000, 25},
        {"both: four times half", {Hold::Fast, Hold::Slow}, ports::SlowHalf, 3000, 200},
    };
    for (const Case& c : cases) {
        std::map<uint64_t, uint64_t> plain;
        {
            Played reference;
            reference.pass(c.realMs * 4);  // more than any case runs
            plain = reference.frames.timeline;
        }
        ports::TravelSettings settings;
        settings.slowDivisor = c.slowDivisor;
        Played run(settings);
        for (Hold h : c.holds) EXPECT_EQ(run.travel.hold(h, 7, true), "") << c.what;
        // Asked at odd moments: the carried remainders lose no time.
        run.pass(c.realMs, 7);
        EXPECT_NEAR(double(run.travel.ticks()), double(c.ticks), 1.0) << c.what;
        for (const auto& [tick, hash] : run.frames.timeline) EXPECT_EQ(hash, plain.at(tick)) << c.what << ", tick " << tick;
    }
}

// A port whose frames come late (a busy machine) keeps every speed's pace, as
// long as no gap is a stall of real time; a stall is dropped at every speed.
TEST(Travel, LateFramesKeepEverySpeedsPace) {
    struct Case {
        const char* what;
        std::vector<Hold> holds;
        int64_t askEveryMs;
        uint64_t ticks;  // in 3 s
    } const cases[] = {
        {"plain, asked every 150 ms", {}, 150, 100},
        {"fast-forward, asked every 100 ms", {Hold::Fast}, 100, 400},
        {"fast-forward, asked every 150 ms", {Hold::Fast}, 150, 400},
        {"slow motion, asked every 150 ms", {Hold::Slow}, 150, 50},
        {"plain, asked every 300 ms: stalls, a tick each", {}, 300, 10},
        {"fast-forward, asked every 300 ms: stalls, a tick each", {Hold::Fast}, 300, 10},
        {"slow motion, asked every 300 ms: stalls, a tick each", {Hold::Slow}, 300, 10},
    };
    for (const Case& c : cases) {
        Played run;
        for (Hold h : c.holds) EXPECT_EQ(run.travel.hold(h, 7, true), "") << c.what;
        run.pass(3000, c.askEveryMs);
        EXPECT_NEAR(double(run.travel.ticks()), double(c.ticks), 2.0) << c.what;
    }
}

TEST(Travel, PauseStopsTheClockAndFrameAdvanceStepsOneTick) {
    Played run;
    run.pass(300);
    const uint64_t at = run.travel.ticks();
    EXPECT_EQ(run.travel.frameAdvance(), "") << "not paused: a pause";
    EXPECT_TRUE(run.travel.paused());
    run.pass(1000);
    EXPECT_EQ(run.travel.ticks(), at);
    EXPECT_EQ(run.travel.untilDueUs(run.nowUs), -1);
    EXPECT_EQ(run.travel.frameAdvance(), "");
    EXPECT_EQ(run.travel.ticks(), at + 1);
    run.travel.setPaused(false);
    run.pass(300);
    // Ten ticks' time after the step, which took the clock to a tick's start.
    const uint64_t resumed = run.travel.ticks();
    EXPECT_NEAR(double(resumed), double(at + 11), 1.0) << "the paused time is not made up";
    run.travel.setStill(true);
    run.pass(300);
    EXPECT_EQ(run.travel.ticks(), resumed) << "held still by the port";
}

TEST(Travel, RewindKeepsTheGamesPaceHoweverOftenThePortAsks) {
    for (int64_t askEveryMs : {1, 16, 30, 45, 100}) {
        Played run;
        run.pass(3000);
        const uint64_t from = run.travel.ticks();
        run.travel.hold(Hold::Rewind, 1, true);
        run.pass(1500, askEveryMs);
        const uint64_t back = from - run.travel.ticks();
        // One tick each 30 ms; a port that asks less often than that gets one a call.
        const uint64_t expected = askEveryMs <= 30 ? 50 : uint64_t(1500 / askEveryMs);
        EXPECT_NEAR(double(back), double(expected), 1.0) << "asked every " << askEveryMs << " ms";
        EXPECT_TRUE(run.frames.shown.back().second) << "the frame shown is a jump";
    }
}

// A run recorded with every aid (slow motion, fast-forward, pause, frame advance,
// rewind in the middle) replays to the frames it showed: the rewound ticks are
// cut from the recording and the held keys matched by recorded events.
TEST(Travel, ARecordingMadeWithTheAidsReplaysExactly) {
    ports::Replay recorded;
    std::map<uint64_t, uint64_t> shown;
    {
        Played run;
        run.travel.record(ports::Replay{3, ports::startingSettings(run.ws.settings()), {}, 0}, ports::OnLoad::Refuse);
        run.toGame();
        run.travel.hold(Hold::Slow, 5, true);
        run.press(1, KeyDigitFirst + 5);  // "6": right
        run.press(2, KeyDigitFire);
        run.pass(700, 3);
        run.travel.hold(Hold::Slow, 5, false);
        run.travel.hold(Hold::Fast, 6, true);
        run.release(1);
        run.pass(400, 5);
        run.travel.hold(Hold::Fast, 6, false);
        run.travel.setPaused(true);
        run.travel.frameAdvance();
        run.travel.frameAdvance();
        run.travel.setPaused(false);
        // Back over the fire key's press: after the rewind the device must be told it is still held.
        run.release(2);
        run.press(3, KeyDigitFirst + 3);  // "4": left
        run.travel.hold(Hold::Rewind, 9, true);
        run.pass(600, 10);
        run.travel.hold(Hold::Rewind, 9, false);
        EXPECT_FALSE(run.dev.keyHeld(KeyDigitFire)) << "let go before the rewind";
        EXPECT_TRUE(run.dev.keyHeld(KeyDigitFirst + 3)) << "pressed before the rewind";
        run.pass(900, 2);
        recorded = *run.travel.recording();
        shown = run.frames.timeline;
    }
    ASSERT_FALSE(recorded.events.empty());
    EXPECT_EQ(replayed(recorded), shown);
}

TEST(Travel, HeldKeysAfterARestoreFollowThePlayer) {
    struct Case {
        const char* what;
        bool heldAtSave, heldAtLoad;
        std::vector<uint16_t> kinds;  // what the device gets at the load for "6"
    } const cases[] = {
        {"held then, let go since", true, false, {KeyEventRelease}},
        {"pressed since", false, true, {KeyEventPress}},
        {"held both times", true, true, {}},
        {"held neither time", false, false, {}},
    };
    for (const Case& c : cases) {
        Played run;
        run.toGame();
        if (c.heldAtSave) run.press(1, KeyDigitFirst + 5);
        run.pass(90);
        std::vector<uint8_t> state;
        ASSERT_EQ(run.travel.saveState(state), "");
        if (c.heldAtSave) run.release(1);
        run.pass(90);
        if (c.heldAtLoad) run.press(1, KeyDigitFirst + 5);
        run.pass(90);
        run.frames.keys.clear();
        ASSERT_EQ(run.travel.loadState(state), "") << c.what;
        std::vector<uint16_t> kinds;
        for (const auto& e : run.frames.keys)
            if (e.code == KeyDigitFirst + 5) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.kinds) << c.what;
        EXPECT_EQ(run.dev.keyHeld(KeyDigitFirst + 5), c.heldAtLoad) << c.what;
    }
}

// A state may hold controls with no key down for them (a crafted one, another
// port's): the loaded game holds what the player holds, no more.
TEST(Travel, AStatesControlsWithNoKeyDownFollowThePlayer) {
    struct Case {
        const char* what;
        uint32_t mask;
        uint16_t held;  // by the player at the load, or 0
        uint32_t wantMask;
    } const cases[] = {
        {"fire, nothing held", InputFire, 0, 0},
        {"up-left, nothing held", InputUp | InputLeft, 0, 0},
        {"up-left, up held", InputUp | InputLeft, KeyDigitFirst + 1, InputUp},
        {"fire, fire held", InputFire, KeyDigitFire, InputFire},
    };
    for (const Case& c : cases) {
        Played run;
        run.toGame();
        run.pass(90);
        std::vector<uint8_t> state;
        ASSERT_EQ(run.travel.saveState(state), "");
        state = walk::craft(
            state,
            {"InputMask", 0, walk::le(c.mask, 4), false, {{"held", 0, walk::le(0, 8)}, {"held", 8, walk::le(0, 8)}}});
        if (c.held) run.press(1, c.held);
        run.pass(90);
        ASSERT_EQ(run.travel.loadState(state), "") << c.what;
        run.pass(300);
        EXPECT_EQ(InputMask, c.wantMask) << c.what;
    }
}

TEST(Travel, LoadingAStateAndTheRecording) {
    std::vector<uint8_t> state;
    {
        Played strict;
        strict.travel.record(ports::Replay{}, ports::OnLoad::Refuse);
        strict.pass(100);
        ASSERT_EQ(strict.travel.saveState(state), "");
        EXPECT_EQ(strict.travel.loadState(state), "a replay is being recorded");
        EXPECT_NE(strict.travel.recording(), nullptr);
    }
    {
        Played page;
        page.travel.record(ports::Replay{}, ports::OnLoad::EndRecording);
        page.pass(200);
        EXPECT_EQ(page.travel.loadState(state), "");
        EXPECT_EQ(page.travel.recording(), nullptr) << "a loaded run is no longer one replay";
        const std::vector<uint8_t> damaged(state.begin(), state.begin() + 100);
        EXPECT_NE(page.travel.loadState(damaged), "");
    }
    {
        Played watching;
        watching.travel.play(ports::Replay{3, std::nullopt, {}, 1000});
        EXPECT_EQ(watching.travel.loadState(state), "a replay is playing");
        EXPECT_EQ(watching.travel.hold(Hold::Rewind, 1, true), "No rewind while a replay plays");
    }
}

// A load keeps the game it replaced; undoing goes back to it, once. A load
// that fails keeps what an earlier one replaced.
TEST(Travel, UndoingALoadGoesBackToTheGameItReplacedOnce) {
    Played run;
    run.toGame();
    EXPECT_EQ(run.travel.undoLoad(), "no load to undo");
    run.pass(90);
    std::vector<uint8_t> saved;
    ASSERT_EQ(run.travel.saveState(saved), "");
    run.pass(120);
    const std::vector<uint8_t> before = run.dev.snapshot();
    ASSERT_NE(before, saved);
    ASSERT_EQ(run.travel.loadState(saved), "");
    EXPECT_EQ(run.dev.snapshot(), saved);
    EXPECT_TRUE(run.travel.canUndoLoad());
    EXPECT_NE(run.travel.loadState(std::vector<uint8_t>(saved.begin(), saved.begin() + 100)), "");
    run.frames.shown.clear();
    ASSERT_EQ(run.travel.undoLoad(), "");
    EXPECT_EQ(run.dev.snapshot(), before) << "back to the game the load replaced, not the failed load's";
    ASSERT_EQ(run.frames.shown.size(), 1u);
    EXPECT_TRUE(run.frames.shown[0].second) << "the screen is told of the jump";
    EXPECT_EQ(run.travel.undoLoad(), "no load to undo");
    EXPECT_FALSE(run.travel.canUndoLoad());
    // And the game plays on from there.
    run.pass(60);
    EXPECT_NE(run.dev.snapshot(), before);
}

// The corner mark every port shows: rewind shows while paused too (it steps
// back then), the speeds only while the clock runs.
TEST(Travel, TheBadgeSaysWhatTimeTravelDoes) {
    struct Case {
        const char* what;
        std::vector<Hold> holds;
        int slowDivisor;
        bool paused, still;
        const char* badge;
    } const cases[] = {
        {"nothing held", {}, ports::SlowHalf, false, false, ""},
        {"fast-forward", {Hold::Fast}, ports::SlowHalf, false, false, ">>"},
        {"slow motion by half", {Hold::Slow}, ports::SlowHalf, false, false, "1/2"},
        {"slow motion by a quarter", {Hold::Slow}, ports::SlowQuarter, false, false, "1/4"},
        {"rewind over the speeds", {Hold::Fast, Hold::Rewind, Hold::Slow}, ports::SlowHalf, false, false, "<<"},
        {"fast over slow", {Hold::Slow, Hold::Fast}, ports::SlowHalf, false, false, ">>"},
        {"rewind while paused", {Hold::Rewind}, ports::SlowHalf, true, false, "<<"},
        {"fast-forward while paused", {Hold::Fast}, ports::SlowHalf, true, false, ""},
        {"slow motion held still by the port", {Hold::Slow}, ports::SlowHalf, false, true, ""},
    };
    for (const Case& c : cases) {
        ports::TravelSettings settings;
        settings.slowDivisor = c.slowDivisor;
        Played run(settings);
        run.pass(300);
        for (Hold h : c.holds) EXPECT_EQ(run.travel.hold(h, 7, true), "") << c.what;
        run.travel.setPaused(c.paused);
        run.travel.setStill(c.still);
        EXPECT_EQ(run.travel.badge(), c.badge) << c.what;
    }
    ports::TravelSettings board;
    board.aids = false;
    Played run(board);
    run.travel.hold(Hold::Fast, 7, true);
    run.travel.hold(Hold::Rewind, 7, true);
    EXPECT_EQ(run.travel.badge(), "") << "a board run refuses them all";
}

TEST(Travel, ABoardRunRefusesTheAids) {
    ports::TravelSettings board;
    board.aids = false;
    Played run(board);
    std::vector<uint8_t> state;
    EXPECT_EQ(run.travel.hold(Hold::Rewind, 1, true), "Rewind is off in a board run");
    EXPECT_EQ(run.travel.hold(Hold::Slow, 1, true), "Slow motion is off in a board run");
    EXPECT_EQ(run.travel.saveState(state), "Saving states is off in a board run");
    EXPECT_EQ(run.travel.loadState(state), "Loading states is off in a board run");
    EXPECT_EQ(run.travel.frameAdvance(), "") << "a pause is no aid";
    EXPECT_EQ(run.travel.frameAdvance(), "Frame advance is off in a board run");
    EXPECT_FALSE(run.travel.holding(Hold::Rewind));
    EXPECT_FALSE(run.travel.holding(Hold::Slow));
    EXPECT_EQ(run.travel.hold(Hold::Fast, 1, true), "Fast-forward is off in a board run")
        << "the board would refuse a game run ahead of real time";
    run.travel.setPaused(false);
    run.pass(300);
    EXPECT_NEAR(double(run.travel.ticks()), 10.0, 1.0) << "300 ms at the game's own pace";
}

}  // namespace
