// Snapshots keep the exactness promise: restored, the same keys give the same
// frames, the same state and the same settings file as the run that went on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "device/device.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "ports/common/frame_hash.h"
#include "ports/common/replay.h"
#include "ports/headless/state_dump.h"
#include "support.h"

namespace {

ports::Replay recordedRun(const std::string& name) {
    ports::Replay replay;
    const auto problem = ports::readReplay(std::string(MORVATHELQUINT_REPLAY_RUNS "/") + name + ".replay", replay);
    EXPECT_FALSE(problem) << *problem;
    return replay;
}

ports::Replay fullGame() { return recordedRun("full-game"); }

struct Continuation {
    std::vector<uint64_t> frames;
    nlohmann::ordered_json state;
    std::vector<uint8_t> settingsFile;
};

// Drives one booted device tick by tick with the replay's keys.
class Drive {
public:
    Drive(const ports::Replay& replay, const test::Workspace& ws)
        : replay_(replay), ws_(ws), dev_(ws.options(replay.seed)) {
        EXPECT_FALSE(ports::restoreSettings(ws.settings(), replay.settings));
        dev_.onPaint([this](device::Display d) { frames_.push_back(ports::frameHash(d)); });
        dev_.boot();
    }
    device::Device& dev() { return dev_; }

    // Runs until `ticks` have run, with the keys of the ticks passed (those of
    // the last tick are delivered: they arrive before the next one).
    void runTo(uint32_t ticks) {
        for (;;) {
            for (; next_ < replay_.events.size() && replay_.events[next_].tick <= tick_; ++next_)
                dev_.key(replay_.events[next_].kind, replay_.events[next_].code);
            if (tick_ == ticks) return;
            dev_.tick();
            ++tick_;
        }
    }
    // Picks up a run that was snapshotted after `ticks` ticks.
    void resumeAt(uint32_t ticks) {
        tick_ = ticks;
        next_ = 0;
        while (next_ < replay_.events.size() && replay_.events[next_].tick <= ticks) ++next_;
    }
    Continuation finish(uint32_t ticks) {
        frames_.clear();
        runTo(ticks);
        Continuation c{frames_, headless::systemState(dev_), {}};
        dev_.teardown();
        c.settingsFile = test::readBytes(ws_.settings());
        return c;
    }

private:
    const ports::Replay& replay_;
    const test::Workspace& ws_;
    device::Device dev_;
    std::vector<uint64_t> frames_;
    std::size_t next_ = 0;
    uint32_t tick_ = 0;
};

// Runs the replay to tick `at`, takes a snapshot there (`atSnapshot` sees the system
// then) and goes on to `end`; then restores the snapshot into a device booted from
// no settings file and goes on to `end` with the same keys. Both continuations must
// match, and so must their settings files when the second starts from the file the
// first had at the snapshot (a restore adds nothing to a file).
template <typename Look>
void expectSameContinuation(const ports::Replay& replay, uint32_t at, uint32_t end, Look atSnapshot) {
    std::vector<uint8_t> snapshot, fileThen;
    Continuation expected;
    {
        test::Workspace ws;
        Drive original(replay, ws);
        original.runTo(at);
        snapshot = original.dev().snapshot();
        fileThen = test::readBytes(ws.settings());
        atSnapshot();
        expected = original.finish(end);
    }
    test::Workspace ws;
    ports::Replay fresh = replay;
    fresh.settings.reset();
    Drive restored(fresh, ws);
    ASSERT_EQ(restored.dev().restoreSnapshot(snapshot), "") << "tick " << at;
    test::writeBytes(ws.settings(), fileThen);
    restored.resumeAt(at);
    const Continuation got = restored.finish(end);
    ASSERT_EQ(got.frames, expected.frames) << "frames after a restore at tick " << at;
    ASSERT_EQ(got.state, expected.state) << "state after a restore at tick " << at;
    ASSERT_EQ(got.settingsFile, expected.settingsFile) << "settings file after a restore at tick " << at;
}

TEST(Snapshot, RestoredRunsGoOnFrameForFrameOnEveryScreen) {
    // The intro and title, every menu screen, the about scroll, many moments of a
    // game with shots, UFOs and held keys, game over and the hiscore entry, the
    // options.
    std::set<uint8_t> screens;
    bool heldAcross = false;
    for (const char* run : {"first-start", "menu-screens", "full-game", "options"}) {
        const ports::Replay replay = recordedRun(run);
        std::vector<uint32_t> points = {0, 5, 40};
        for (uint32_t t = 53; t + 20 < replay.ticks; t += 53) points.push_back(t);
        for (uint32_t at : points) {
            SCOPED_TRACE(run);
            expectSameContinuation(replay, at, std::min(at + 60, replay.ticks), [&] {
                screens.insert(screenState);
                heldAcross |= InputMask != 0;
            });
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_EQ(screens.size(), std::size_t(ScreenStateCount)) << "the points reach the screens of a run";
    EXPECT_TRUE(heldAcross) << "some snapshot is taken with keys held";
}

// Random keys over every screen, with a snapshot round trip every few hundred
// ticks.
TEST(Snapshot, RoundTripsHoldOverALongRandomSession) {
    std::mt19937 random(11);
    ports::Replay replay;
    replay.seed = 5;
    const uint16_t codes[] = {'1', '2', '3',       '4',     '5',         '6',          '7',
                              '8', '9', KeySelect, KeyBack, KeyCursorUp, KeyCursorDown};
    for (uint32_t t = 0; t < 6000; t += 1 + random() % 12) {
        const uint16_t code = codes[random() % std::size(codes)];
        // Back is rare, so that games last.
        if (code == KeyBack && random() % 8) continue;
        replay.events.push_back({t, KeyEventPress, code});
        replay.events.push_back({t + 1 + uint32_t(random() % 40), KeyEventRelease, code});
    }
    std::stable_sort(replay.events.begin(), replay.events.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    replay.ticks = 6000;
    for (uint32_t at = 250; at + 200 <= replay.ticks; at += 731) {
        expectSameContinuation(replay, at, at + 200, [] {});
        if (HasFatalFailure()) return;
    }
}

TEST(Snapshot, RefusedSnapshotsLeaveTheRunningSystemAsItWas) {
    const ports::Replay replay = fullGame();
    test::Workspace ws;
    Drive drive(replay, ws);
    drive.runTo(600);
    const std::vector<uint8_t> good = drive.dev().snapshot();
    drive.runTo(650);
    const std::vector<uint8_t> now = drive.dev().snapshot();
    ASSERT_NE(good, now);

    auto corrupt = [&](std::size_t at) {
        auto bytes = good;
        bytes[at] ^= 0x40;
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;  // a part of the message
    };
    const Case cases[] = {
        {"empty", {}, "not a snapshot"},
        {"zeroed", std::vector<uint8_t>(good.size(), 0), "not a snapshot"},
        {"short", std::vector<uint8_t>(good.begin(), good.end() - 9), "wrong size"},
        {"long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         "wrong size"},
        {"another format version", corrupt(4), "format version"},
        {"another program", corrupt(12), "another program"},
        {"another build", corrupt(32), "another build"},
        {"a flipped byte in the game's state", corrupt(good.size() - 100), "checksum"},
        {"a flipped byte in the display", corrupt(2000), "checksum"},
    };
    for (const Case& c : cases) {
        const std::string reason = drive.dev().restoreSnapshot(c.bytes);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(drive.dev().snapshot(), now) << c.what << " changed the running system";
    }
    EXPECT_EQ(drive.dev().restoreSnapshot(good), "");
    EXPECT_EQ(drive.dev().snapshot(), good);
    drive.dev().teardown();
    EXPECT_EQ(drive.dev().restoreSnapshot(good), "no game is running to restore the snapshot into");
}

TEST(Snapshot, HoldsNoAddressAndKeepsItsSizeAndKeys) {
    test::Workspace ws;
    device::Device dev(ws.options(1));
    dev.boot();
    EXPECT_EQ(dev.snapshotBytes(), dev.snapshot().size());
    // The device's own part, the display and the back buffer, the tables and the
    // small records.
    EXPECT_LT(dev.snapshotBytes(), 20'000u);
    std::vector<uint8_t> wrong(dev.snapshotBytes() - 1);
    EXPECT_THROW(dev.saveSnapshot(wrong), std::logic_error);
    for (uint32_t i = 0; i < ProgramStateCount; ++i) {
        if (ProgramState[i].kind == HostStateAddress) {
            EXPECT_EQ(ProgramState[i].bytes, 0u) << ProgramState[i].name;
        }
    }

    dev.key(KeyEventPress, '6');
    const auto held = dev.snapshot();
    dev.key(KeyEventRelease, '6');
    EXPECT_FALSE(dev.keyHeld('6'));
    ASSERT_EQ(dev.restoreSnapshot(held), "");
    EXPECT_TRUE(dev.keyHeld('6'));
    dev.teardown();
}

}  // namespace
