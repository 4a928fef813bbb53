// Record-file faults the fuzz targets found, each kept as a fixture.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "device/device.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "store/recordfile.h"
#include "store/settings.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The 28-byte file of a store holding one 16-byte record.
const Bytes Example = {0x10, 0, 0x10, 0, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9,
                       0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0, 0, 0, 0, 0x7F, 0x51, 0x4F, 0x56};

// A negative index used to walk no header at all and report record 0's offset
// with a capacity of 0, so a write there zeroed record 0's header and cut the
// store's chain.
TEST(ReliabilityStore, NegativeIndexNamesNoRecordAndWritesNothing) {
    test::Workspace ws;
    device::Device dev(ws.options());
    const std::string path = ws.settings().string();
    test::writeBytes(ws.settings(), Example);
    const uint8_t data[4] = {1, 2, 3, 4};
    for (int32_t index : {-1, -2, INT_MIN}) {
        SCOPED_TRACE(index);
        uint32_t offset = 77;
        uint16_t capacity = 77, length = 77;
        EXPECT_EQ(findRecord(path.c_str(), index, &offset, &capacity, &length, nullptr), -1);
        EXPECT_EQ(offset, 77u);
        EXPECT_EQ(capacity, 77);
        uint8_t buffer[4] = {9, 9, 9, 9};
        EXPECT_EQ(readRecord(path.c_str(), index, 4, buffer), -1);
        EXPECT_EQ(buffer[0], 9);
        EXPECT_EQ(recordLength(path.c_str(), index), -1);
        EXPECT_EQ(writeRecord(path.c_str(), index, 4, data), -1);
        EXPECT_EQ(test::readBytes(ws.settings()), Example);
    }
    // Nor does a negative index start a new store in a file that holds none.
    test::writeBytes(ws.settings(), {1, 2, 3});
    EXPECT_EQ(writeRecord(path.c_str(), -1, 4, data), -1);
    EXPECT_EQ(test::readBytes(ws.settings()), (Bytes{1, 2, 3}));
    EXPECT_EQ(countRecords(path.c_str()), 0);
}

Bytes withFirst(Bytes file, uint32_t first) {
    const std::size_t at = file.size() - 8;
    for (int k = 0; k < 4; ++k) file[at + std::size_t(k)] = uint8_t(first >> (8 * k));
    return file;
}

// A firstRecordOffset at or past the trailer hides every record. An append
// used to keep that offset, so the record it reported written was never found
// again: the game saved its settings at every shut-down and lost them all.
TEST(ReliabilityStore, AppendBehindAHiddenChainStartsTheStoreAtTheNewRecord) {
    test::Workspace ws;
    device::Device dev(ws.options());
    const std::string path = ws.settings().string();
    const uint8_t data[3] = {5, 6, 7};
    for (uint32_t first : {20u, 24u, 38400u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(first);
        const Bytes damaged = withFirst(Example, first);
        test::writeBytes(ws.settings(), damaged);
        ASSERT_EQ(countRecords(path.c_str()), 0);
        EXPECT_EQ(writeRecord(path.c_str(), 0, 3, data), 3);
        // The old bytes stay; the store now begins where the record went.
        Bytes expected(damaged.begin(), damaged.end() - 8);
        for (uint8_t b : {3, 0, 3, 0, 5, 6, 7, 20, 0, 0, 0, 0x7F, 0x51, 0x4F, 0x56}) expected.push_back(b);
        EXPECT_EQ(test::readBytes(ws.settings()), expected);
        uint8_t back[3] = {};
        EXPECT_EQ(readRecord(path.c_str(), 0, 3, back), 3);
        EXPECT_EQ(Bytes(back, back + 3), Bytes(data, data + 3));
    }
}

TEST(ReliabilityStore, SettingsSavedOverAHiddenChainAreThereAtTheNextStart) {
    test::Workspace ws;
    test::writeBytes(ws.settings(), withFirst(Example, 38400));
    {
        device::Device dev(ws.options());
        dev.boot();
        EXPECT_EQ(screenState, Intro);
        noteEnteredScore(4321);
        dev.teardown();
    }
    device::Device dev(ws.options());
    dev.boot();
    EXPECT_EQ(screenState, Title);
    EXPECT_EQ(Settings.hiscores[0], 4321u);
    dev.teardown();
}

// Writes that no later read could find are refused and change no byte: past
// the next free index of a file without a store (0), and an append behind a
// record whose capacity runs into the trailer.
TEST(ReliabilityStore, WritesThatCouldNotBeFoundAgainAreRefused) {
    test::Workspace ws;
    device::Device dev(ws.options());
    const std::string path = ws.settings().string();
    const uint8_t data[2] = {1, 2};
    EXPECT_EQ(writeRecord(path.c_str(), 1, 2, data), -1);
    EXPECT_FALSE(std::filesystem::exists(ws.settings()));
    test::writeBytes(ws.settings(), {1, 2, 3});
    EXPECT_EQ(writeRecord(path.c_str(), 3, 2, data), -1);
    EXPECT_EQ(test::readBytes(ws.settings()), (Bytes{1, 2, 3}));

    Bytes overlong = Example;
    overlong[0] = 40;  // capacity 40 in a file with room for 16
    test::writeBytes(ws.settings(), overlong);
    ASSERT_EQ(countRecords(path.c_str()), 1);
    EXPECT_EQ(writeRecord(path.c_str(), 1, 2, data), -1);
    EXPECT_EQ(test::readBytes(ws.settings()), overlong);
}

}  // namespace

namespace {

// fuzz_system's input store-unsorted-table: a file whose table is 0, 4096, 0.
// Two game overs (300, then 200) push 4096 out of the table the game shows
// (300, 200, 0), but the file keeps the best three of its own and the run's.
TEST(ReliabilityStore, AnUnsortedTableKeepsItsBestScoreWhenTheTableShownDropsIt) {
    test::Workspace ws;
    Bytes table(16, 0);
    table[5] = 0x10;  // 4096 second
    table[12] = 8;
    table[13] = 2;
    test::writeBytes(ws.settings(), test::storeOf(16, table));
    device::Device dev(ws.options());
    dev.boot();
    for (const int32_t score : {300, 200}) {
        Player.score = score;
        endGame();
    }
    EXPECT_EQ(Settings.hiscores[0], 300u);
    EXPECT_EQ(Settings.hiscores[1], 200u);
    EXPECT_EQ(Settings.hiscores[2], 0u);
    dev.teardown();
    uint32_t back[4] = {};
    ASSERT_EQ(readRecord(ws.settings().c_str(), 0, 16, back), 16);
    EXPECT_EQ(back[0], 4096u);
    EXPECT_EQ(back[1], 300u);
    EXPECT_EQ(back[2], 200u);
}

}  // namespace
