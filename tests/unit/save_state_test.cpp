// Save-state files: what is written reads back, and anything else is refused
// with the reason a player is told.
#include <gtest/gtest.h>

#include "ports/common/save_state.h"

namespace {

TEST(SaveState, RoundTripsTheSnapshotAndItsTime) {
    std::vector<uint8_t> snapshot(18000);
    // The factor 7 makes neighbouring bytes differ and runs through 256 values before repeating,
    // so lost or swapped bytes would show.
    for (std::size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = uint8_t(i * 7);
    const auto bytes = ports::encodeState(snapshot, 1'797'000'000);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MVQSTATE");
    ports::SavedState state;
    EXPECT_EQ(ports::decodeState(bytes, state), "");
    EXPECT_EQ(state.snapshot, snapshot);
    EXPECT_EQ(state.takenSeconds, 1'797'000'000);
}

TEST(SaveState, RefusesWhatIsNotAWholeStateOfThisFormat) {
    const std::vector<uint8_t> snapshot(500, 0x42);
    const auto good = ports::encodeState(snapshot, 5);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    // A case changes its own copy of good, so the damage of one does not carry into the next.
    auto with = [&](auto change) {
        auto b = good;
        change(b);
        return b;
    };
    // A changed version byte at offset 8, just after the eight-letter mark, has to be reported as
    // a version and not as a bad checksum, so that a newer file is not called damaged. The
    // settings case shares its first three letters with MVQSTATE, so matching those is not enough.
    const std::vector<Case> cases = {
        {"empty", {}, "not a state file"},
        {"a settings file", {'M', 'V', 'Q', 1, 2, 3, 4, 5, 6}, "not a state file"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "damaged: cut short"},
        {"snapshot cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "damaged: cut short"},
        {"bytes after", with([](auto& b) { b.push_back(0); }), "damaged: bytes after the end"},
        {"a flipped bit", with([](auto& b) { b[300] ^= 4; }), "damaged: the checksum does not match"},
        {"a later format", with([](auto& b) { b[8] = 2; }), "format version 2, this program reads 1"},
    };
    for (const auto& c : cases) {
        ports::SavedState state;
        EXPECT_EQ(ports::decodeState(c.bytes, state), c.reason) << c.what;
    }
}

}  // namespace
