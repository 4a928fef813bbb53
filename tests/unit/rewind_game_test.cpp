// The rewind ring on a real game: every tick of the suite's full game (2,021
// ticks, a minute of play with every weapon level, rams and a game over) fits
// in the desktop's 16 MB, and each tick restored from it shows its own frame.
#include <gtest/gtest.h>

#include <iostream>

#include "device/device.h"
#include "ports/common/frame_hash.h"
#include "ports/common/replay.h"
#include "ports/common/rewind.h"
#include "support.h"

namespace {

constexpr std::size_t Budget = 16u << 20;

TEST(RewindGame, AMinuteOfPlayFitsAndEveryTickComesBackInReverse) {
    ports::Replay replay;
    ASSERT_FALSE(ports::readReplay(MORVATHELQUINT_REPLAY_RUNS "/full-game.replay", replay));
    test::Workspace ws;
    ASSERT_FALSE(ports::restoreSettings(ws.settings(), replay.settings));
    device::Device dev(ws.options(replay.seed));
    dev.boot();
    ports::RewindRing ring(Budget, 20000);
    std::vector<uint8_t> snapshot(dev.snapshotBytes());
    std::vector<uint64_t> hashes;
    std::size_t next = 0;
    for (uint32_t tick = 0;; ++tick) {
        for (; next < replay.events.size() && replay.events[next].tick <= tick; ++next)
            dev.key(replay.events[next].kind, replay.events[next].code);
        dev.saveSnapshot(snapshot);
        ring.push(snapshot, {tick, next});
        hashes.push_back(ports::frameHash(dev.display()));
        if (tick == replay.ticks) break;
        dev.tick();
    }
    EXPECT_GE(ring.depth(), 2000u);
    EXPECT_EQ(ring.depth(), replay.ticks + 1u) << "every tick is kept";
    EXPECT_LE(ring.bytesHeld(), Budget);
    std::cout << "rewind ring: " << ring.depth() << " snapshots of " << snapshot.size() << " bytes in "
              << ring.bytesUsed() << " bytes of differences (" << ring.bytesUsed() / ring.depth()
              << " a tick), " << ring.bytesHeld() << " bytes held\n";
    // Back through every tick: the restored device shows that tick's frame.
    for (uint32_t tick = replay.ticks;; --tick) {
        ASSERT_EQ(ring.newestMark().tick, tick);
        ASSERT_EQ(dev.restoreSnapshot(ring.newest()), "") << "tick " << tick;
        ASSERT_EQ(ports::frameHash(dev.display()), hashes[tick]) << "tick " << tick;
        if (!ring.pop()) break;
    }
    EXPECT_EQ(ring.newestMark().tick, 0u);
}

}  // namespace
