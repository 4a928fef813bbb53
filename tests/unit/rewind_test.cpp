// The rewind ring gives back every snapshot pushed, newest first, byte for
// byte, within its memory; the oldest go first when it is full.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ports/common/rewind.h"

namespace {

// A made-up snapshot of tick t: mostly still, a few bytes that move each tick.
std::vector<uint8_t> snapshotAt(uint64_t t, std::size_t size = 18000) {
    std::vector<uint8_t> s(size, 0x11);
    // Seeding with t makes the snapshot depend on nothing but its tick and size, so tests rebuild
    // the expected bytes and need not keep thousands of them.
    std::mt19937 random{uint32_t(t)};
    for (int k = 0; k < 40; ++k) s[random() % size] = uint8_t(random());
    // These come after the random bytes so that they cannot be overwritten: the first and last
    // bytes hold the low 16 bits of t, so ticks below 65536 give different snapshots.
    s[0] = uint8_t(t);
    s[size - 1] = uint8_t(t >> 8);
    return s;
}

TEST(Rewind, DifferencesDecodeToTheOlderSnapshot) {
    struct Case {
        const char* what;
        std::vector<uint8_t> older, newer;
    };
    const std::vector<Case> cases = {
        {"same", std::vector<uint8_t>(100, 7), std::vector<uint8_t>(100, 7)},
        {"all differ", std::vector<uint8_t>(100, 1), std::vector<uint8_t>(100, 2)},
        {"short zero runs inside a literal", {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"difference at the end", {0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"long zero run", snapshotAt(1, 40000), snapshotAt(2, 40000)},
    };
    for (const auto& c : cases) {
        ports::RewindRing ring(1 << 20, 8);
        ring.push(c.older, {1, 10});
        ring.push(c.newer, {2, 20});
        // The older snapshot is held as a difference from the newer one, so this pop is the step
        // that puts the decoding to the test.
        ASSERT_TRUE(ring.pop()) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(ring.newest().begin(), ring.newest().end()), c.older) << c.what;
        EXPECT_EQ(ring.newestMark().tick, 1u);
        EXPECT_EQ(ring.newestMark().events, 10u);
        EXPECT_FALSE(ring.pop()) << "the first snapshot is the last one held";
    }
    std::vector<uint8_t> out;
    ports::encodeDifference(std::vector<uint8_t>(18000, 3), std::vector<uint8_t>(18000, 3), out);
    EXPECT_LE(out.size(), 4u) << "a snapshot like the one before costs next to nothing";
}

TEST(Rewind, StepsBackThroughEveryTickInReverseAcrossTheBufferWrap) {
    // Small enough that the buffer wraps several times.
    ports::RewindRing ring(300'000, 2'000);
    const uint64_t last = 3000;
    for (uint64_t t = 0; t <= last; ++t) ring.push(snapshotAt(t), {t, t * 2});
    EXPECT_LE(ring.bytesHeld(), 300'000u);
    const std::size_t depth = ring.depth();
    EXPECT_GT(depth, 100u);
    EXPECT_LT(depth, 3001u) << "the oldest were dropped";
    // The loop stops one short of depth because pop returns false on the last snapshot and keeps
    // it. With a depth of 500 it would check ticks 3000 down to 2502 and leave 2501, which is last
    // - depth + 1.
    for (std::size_t k = 0; k + 1 < depth; ++k) {
        const uint64_t t = last - k;
        ASSERT_EQ(ring.newestMark().tick, t);
        ASSERT_EQ(std::vector<uint8_t>(ring.newest().begin(), ring.newest().end()), snapshotAt(t)) << "tick " << t;
        ASSERT_TRUE(ring.pop());
    }
    EXPECT_EQ(ring.newestMark().tick, last - depth + 1);
    EXPECT_EQ(std::vector<uint8_t>(ring.newest().begin(), ring.newest().end()), snapshotAt(last - depth + 1));
    EXPECT_FALSE(ring.pop());
}

TEST(Rewind, PushesAfterRewindingContinueFromThere) {
    ports::RewindRing ring(1 << 20, 100);
    for (uint64_t t = 0; t < 10; ++t) ring.push(snapshotAt(t), {t, 0});
    // Four pops drop ticks 9 to 6 and leave 5 as the newest, so tick 100 is stored behind 5 and
    // the dropped ones cannot return.
    for (int k = 0; k < 4; ++k) ring.pop();
    ring.push(snapshotAt(100), {100, 0});
    ring.push(snapshotAt(101), {101, 0});
    std::vector<uint64_t> ticks;
    // The mark is read before the pop, so the snapshot that pop refuses to remove is listed too.
    do ticks.push_back(ring.newestMark().tick);
    while (ring.pop());
    EXPECT_EQ(ticks, (std::vector<uint64_t>{101, 100, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(std::vector<uint8_t>(ring.newest().begin(), ring.newest().end()), snapshotAt(0));
}

TEST(Rewind, DepthIsCappedAndClearForgetsEverything) {
    ports::RewindRing ring(1 << 20, 5);
    for (uint64_t t = 0; t < 20; ++t) ring.push(snapshotAt(t), {t, 0});
    EXPECT_EQ(ring.depth(), 6u) << "five differences behind the newest";
    ring.clear();
    EXPECT_EQ(ring.depth(), 0u);
    // An empty ring answers pop with false, just as one holding a single snapshot does.
    EXPECT_FALSE(ring.pop());
    ring.push(snapshotAt(3), {3, 0});
    EXPECT_EQ(ring.depth(), 1u);
    // The 18000-byte snapshot already held sets the size, since a difference needs two snapshots
    // of equal length.
    EXPECT_THROW(ring.push(std::vector<uint8_t>(10), {4, 0}), std::invalid_argument);
}

}  // namespace
