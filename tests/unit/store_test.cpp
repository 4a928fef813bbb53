// The record file over real files, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "store/recordfile.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The last eight bytes of a store: the offset of record 0 as a little-endian 32-bit number, then a
// four-byte signature. A first of 2 gives 2, 0, 0, 0 before the signature.
Bytes trailer(uint32_t first) {
    return {uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16), uint8_t(first >> 24), 0x7F, 0x51, 0x4F, 0x56};
}

// A four-byte header, capacity then length, both little-endian 16-bit, followed by the data.
// Nothing checks that data has capacity bytes, which lets a test build a damaged record.
Bytes record(uint16_t capacity, uint16_t length, Bytes data) {
    Bytes r = {uint8_t(capacity), uint8_t(capacity >> 8), uint8_t(length), uint8_t(length >> 8)};
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The bytes 0xA0 to 0xAF all differ, so a shifted or repeated byte shows up in a comparison.
Bytes sixteen() {
    Bytes d;
    for (int k = 0; k < 16; ++k) d.push_back(uint8_t(0xA0 + k));
    return d;
}

// Members are built in order of declaration, so ws must stay above dev, whose initialiser calls
// ws.options(). The device is constructed but not booted.
class Store : public ::testing::Test {
protected:
    std::string path() const { return ws.settings().string(); }
    void put(const Bytes& bytes) const { test::writeBytes(ws.settings(), bytes); }
    Bytes file() const { return test::readBytes(ws.settings()); }

    test::Workspace ws;
    device::Device dev{ws.options()};
};

TEST_F(Store, NewStoreInAMissingFileIsThe28ByteExample) {
    const Bytes data = sixteen();
    EXPECT_EQ(countRecords(path().c_str()), 0);
    EXPECT_EQ(writeRecord(path().c_str(), 0, 16, data.data()), 16);
    // Four bytes of header, 16 of data and eight of trailer make the 28.
    EXPECT_EQ(file(), join({record(16, 16, data), trailer(0)}));
    EXPECT_EQ(countRecords(path().c_str()), 1);
    EXPECT_EQ(recordLength(path().c_str(), 0), 16);
}

TEST_F(Store, FindReportsEveryKindOfIndex) {
    // Record 0 starts at 2 behind the two foreign bytes and takes 4 + 2 bytes, so record 1 starts
    // at 8. That one takes 4 + 3, which puts the empty record 2 at 15 and the trailer at 19.
    put(join({Bytes{9, 9}, record(2, 1, {1, 2}), record(3, 3, {4, 5, 6}), record(0, 0, {}), trailer(2)}));
    uint32_t offset = 99, first = 99;
    uint16_t capacity = 99, length = 99;
    EXPECT_EQ(findRecord(path().c_str(), 1, &offset, &capacity, &length, &first), 0);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(capacity, 3);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(first, 2u);
    // With three records, index 3 is the next free one and gives -2. Index 5 lies beyond it and
    // gives a positive number instead, and the offset of record 0 can still be asked for. Outputs
    // that are not wanted may be null.
    EXPECT_EQ(findRecord(path().c_str(), 3, nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(findRecord(path().c_str(), 5, nullptr, nullptr, nullptr, &first), 4);
    EXPECT_EQ(countRecords(path().c_str()), 3);
    // An empty record has length 0, which differs from the -1 of a record that does not exist.
    EXPECT_EQ(recordLength(path().c_str(), 2), 0);
    EXPECT_EQ(recordLength(path().c_str(), 3), -1);
}

TEST_F(Store, FilesThatAreNotStores) {
    // In turn: an empty file, a signature without its offset, seven bytes, one short of a trailer,
    // and a well-formed record whose trailer ends in 0x57 where the signature has 0x56.
    const Bytes notStores[] = {{}, {0x7F, 0x51, 0x4F, 0x56}, {1, 2, 3, 4, 5, 6, 7},
                               join({record(1, 1, {1}), Bytes{0, 0, 0, 0, 0x7F, 0x51, 0x4F, 0x57}})};
    for (const auto& bytes : notStores) {
        put(bytes);
        EXPECT_EQ(findRecord(path().c_str(), 0, nullptr, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(countRecords(path().c_str()), 0);
        uint8_t buffer[4] = {7, 7, 7, 7};
        EXPECT_EQ(readRecord(path().c_str(), 0, 4, buffer), -1);
        EXPECT_EQ(buffer[0], 7);
    }
    EXPECT_EQ(countRecords((ws.path() / "missing").string().c_str()), 0);
}

TEST_F(Store, AnOnlyTrailerFileTakesRecordZeroAtOffsetZero) {
    put(trailer(0));
    EXPECT_EQ(countRecords(path().c_str()), 0);
    // A lone trailer is a valid store without records, so index 0 is the next free one (-2) and
    // not a failure (-1).
    EXPECT_EQ(findRecord(path().c_str(), 0, nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(writeRecord(path().c_str(), 0, 2, Bytes{5, 6}.data()), 2);
    EXPECT_EQ(file(), join({record(2, 2, {5, 6}), trailer(0)}));
}

TEST_F(Store, ForeignBytesAreKeptAndTheStoreAppendedBehindThem) {
    // One length is shorter than a trailer and one longer. The new trailer points to 3 or 11, the
    // place where record 0 begins.
    for (const Bytes& foreign : {Bytes{1, 2, 3}, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}) {
        put(foreign);
        EXPECT_EQ(writeRecord(path().c_str(), 0, 2, Bytes{5, 6}.data()), 2);
        EXPECT_EQ(file(), join({foreign, record(2, 2, {5, 6}), trailer(uint32_t(foreign.size()))}));
        EXPECT_EQ(countRecords(path().c_str()), 1);
    }
}

TEST_F(Store, AppendGoesWhereTheTrailerWas) {
    put(join({record(2, 2, {1, 2}), trailer(0)}));
    // The trailer stood at offset 6. The new record takes that place and its seven bytes push the
    // trailer to 13, still pointing to record 0 at offset 0.
    EXPECT_EQ(writeRecord(path().c_str(), 1, 3, Bytes{7, 8, 9}.data()), 3);
    EXPECT_EQ(file(), join({record(2, 2, {1, 2}), record(3, 3, {7, 8, 9}), trailer(0)}));
}

TEST_F(Store, RewritesStayInsideTheCapacity) {
    const Bytes before = join({record(4, 4, {1, 2, 3, 4}), record(1, 1, {9}), trailer(0)});
    put(before);
    // More than the capacity: only capacity bytes, and length becomes the capacity.
    EXPECT_EQ(writeRecord(path().c_str(), 0, 6, Bytes{5, 6, 7, 8, 9, 10}.data()), 4);
    EXPECT_EQ(file(), join({record(4, 4, {5, 6, 7, 8}), record(1, 1, {9}), trailer(0)}));
    // Fewer: length drops, older bytes and later records stay.
    EXPECT_EQ(writeRecord(path().c_str(), 0, 1, Bytes{0}.data()), 1);
    EXPECT_EQ(file(), join({record(4, 1, {0, 6, 7, 8}), record(1, 1, {9}), trailer(0)}));
    // Beyond the next free index: nothing changes.
    const Bytes now = file();
    // Two records exist, so only index 2 could be appended. Index 3 would leave a gap and is
    // refused.
    EXPECT_EQ(writeRecord(path().c_str(), 3, 1, Bytes{1}.data()), -1);
    EXPECT_EQ(file(), now);
}

TEST_F(Store, ReadReturnsTheSmallerOfMaximumAndLength) {
    put(join({record(6, 4, {1, 2, 3, 4, 5, 6}), trailer(0)}));
    uint8_t buffer[8] = {0};
    EXPECT_EQ(readRecord(path().c_str(), 0, 2, buffer), 2);
    // The extra third byte is still 0, which shows that the read stopped at the maximum. The
    // larger read below stops at the length 4 and leaves out the 5 and 6 that lie in the unused
    // capacity.
    EXPECT_EQ((Bytes{buffer, buffer + 3}), (Bytes{1, 2, 0}));
    EXPECT_EQ(readRecord(path().c_str(), 0, 8, buffer), 4);
    EXPECT_EQ((Bytes{buffer, buffer + 5}), (Bytes{1, 2, 3, 4, 0}));
    EXPECT_EQ(readRecord(path().c_str(), 0, -5, buffer), 0);
}

TEST_F(Store, DamagedCapacityNeverLetsARewriteReachTheTrailer) {
    // Record 0 claims 200 bytes but only 3 lie before the trailer.
    const Bytes damaged = join({record(200, 3, {1, 2, 3}), trailer(0)});
    put(damaged);
    // The data starts at offset 4 and the trailer at 7, so 3 bytes are written although the header
    // claims 200.
    EXPECT_EQ(writeRecord(path().c_str(), 0, 16, sixteen().data()), 3);
    const Bytes after = file();
    ASSERT_EQ(after.size(), damaged.size());
    EXPECT_EQ(Bytes(after.end() - 8, after.end()), trailer(0));
    EXPECT_EQ(countRecords(path().c_str()), 1);
    // A count that does not fit the 16-bit fields is refused, not truncated.
    EXPECT_EQ(writeRecord(path().c_str(), 1, 70000, sixteen().data()), -1);
    EXPECT_EQ(file(), after);
}

}  // namespace
