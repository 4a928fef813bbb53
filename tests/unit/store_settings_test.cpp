// What reaches the settings file when a run stores: the file's own record with
// the run's own entries added (its game overs' scores, the options its player
// set), whatever Settings holds; nothing at all when the file holds that
// already. Then the same through whole runs that load a state.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <optional>

#include "device/device.h"
#include "frontend/frontend.h"
#include "ports/common/replay.h"
#include "ports/headless/runner.h"
#include "store/recordfile.h"
#include "store/settings.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Table = std::array<uint32_t, 3>;

// Record data: the table, then the options and the reserved bytes, cut or padded to length.
Bytes dataOf(Table hiscores, std::size_t length = 16, uint8_t ufoCount = 8, uint8_t shipSpeed = 2,
             std::array<uint8_t, 2> reserved = {0, 0}) {
    Bytes d;
    for (uint32_t h : hiscores)
        for (int k = 0; k < 4; ++k) d.push_back(uint8_t(h >> (8 * k)));
    d.insert(d.end(), {ufoCount, shipSpeed, reserved[0], reserved[1]});
    for (uint8_t extra = 0xE0; d.size() < length; ++extra) d.push_back(extra);
    d.resize(length);
    return d;
}

Bytes fileOf(Bytes data) { return test::storeOf(uint16_t(data.size()), data); }

// Gives 0 when the file cannot be examined. The store test takes a changed inode as the sign that
// the file was written, which holds as long as a store replaces the file and does not write into
// it.
ino_t inodeOf(const test::Workspace& ws) {
    struct stat st {};
    return ::stat(ws.settings().c_str(), &st) == 0 ? st.st_ino : 0;
}

// -1: no score; no option set by the player.
struct Owed {
    std::array<int32_t, 2> scores = {-1, -1};
    int ufoCount = -1, shipSpeed = -1;
};

// Stores on a device of its own, with Settings as a state might have left it.
bool storeWith(const test::Workspace& ws, const Owed& owed, device::Options options) {
    device::Device dev(options);
    const std::string path = ws.settings().string();
    settingsPath = path.c_str();
    // As the run's start-up left it.
    Unstored = {};
    resetSettings();
    loadStoredSettings();
    for (int32_t s : owed.scores)
        if (s >= 0) noteEnteredScore(s);
    Settings.hiscores[0] = Settings.hiscores[1] = Settings.hiscores[2] = 5;
    Settings.ufoCount = 3;
    Settings.shipSpeed = 9;
    if (owed.ufoCount >= 0) {
        Settings.ufoCount = uint8_t(owed.ufoCount);
        noteChosenUfoCount();
    }
    if (owed.shipSpeed >= 0) {
        Settings.shipSpeed = uint8_t(owed.shipSpeed);
        noteChosenShipSpeed();
    }
    const SettingsRecord played = Settings;
    const bool stored = storeSettings();
    EXPECT_EQ(std::memcmp(&Settings, &played, SettingsBytes), 0) << "the run's own record is left as it plays";
    settingsPath = nullptr;
    return stored;
}

struct StoreCase {
    const char* what;
    std::optional<Bytes> file;  // nullopt: no file
    Owed owed;
    std::optional<Bytes> after;  // nullopt: the file as it was, not written
};

TEST(SettingsStore, TheFileGetsItsOwnRecordWithTheRunsEntriesAdded) {
    const Bytes start = fileOf(dataOf({300, 200, 100}));
    const StoreCase cases[] = {
        {"nothing owed: a state's table and options stay out", start, {}, std::nullopt},
        {"a score that ranks", start, {{250, -1}}, fileOf(dataOf({300, 250, 200}))},
        {"an equal score of another game stands twice",
         fileOf(dataOf({126, 0, 0})),
         {{126, -1}},
         fileOf(dataOf({126, 126, 0}))},
        {"two games of one run", fileOf(dataOf({126, 0, 0})), {{126, 126}}, fileOf(dataOf({126, 126, 126}))},
        {"a score below the table", start, {{99, -1}}, std::nullopt},
        {"an option the player set",
         fileOf(dataOf({300, 200, 100}, 16, 11, 3)),
         {{-1, -1}, -1, 1},
         fileOf(dataOf({300, 200, 100}, 16, 11, 1))},
        {"an option set to what the file holds", fileOf(dataOf({300, 200, 100}, 16, 5)), {{-1, -1}, 5}, std::nullopt},
        {"the reserved bytes carried",
         fileOf(dataOf({300, 200, 100}, 16, 8, 2, {7, 9})),
         {{400, -1}},
         fileOf(dataOf({400, 300, 200}, 16, 8, 2, {7, 9}))},
        {"an unsorted table the run adds nothing to keeps its order",
         fileOf(dataOf({0, 4096, 0})),
         {{0, -1}},
         std::nullopt},
        {"an unsorted table with a score added",
         fileOf(dataOf({0, 4096, 0})),
         {{100, -1}},
         fileOf(dataOf({4096, 100, 0}))},
        {"12 bytes and only options owed, which it cannot hold",
         fileOf(dataOf({300, 200, 100}, 12)),
         {{-1, -1}, 11, 3},
         std::nullopt},
        {"12 bytes and a score: only the table fits",
         fileOf(dataOf({300, 200, 100}, 12)),
         {{250, -1}, 11},
         fileOf(dataOf({300, 250, 200}, 12))},
        {"20 bytes, nothing owed", fileOf(dataOf({300, 200, 100}, 20, 11, 3)), {}, std::nullopt},
        {"no file: the defaults with the run's entries",
         std::nullopt,
         {{50, -1}, -1, 3},
         fileOf(dataOf({50, 0, 0}, 16, 8, 3))},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::Workspace ws;
        if (c.file) test::writeBytes(ws.settings(), *c.file);
        const ino_t before = inodeOf(ws);
        EXPECT_TRUE(storeWith(ws, c.owed, ws.options()));
        EXPECT_EQ(test::readBytes(ws.settings()), c.after.value_or(c.file.value_or(Bytes{})));
        if (c.file) {
            EXPECT_EQ(inodeOf(ws) == before, !c.after.has_value()) << "written";
        }
        EXPECT_FALSE(storeOwed()) << "the ledger is emptied";
    }
}

// A 20-byte record keeps its capacity and its last four bytes; its length becomes 16.
TEST(SettingsStore, ALongerRecordGetsItsFirstSixteenBytes) {
    test::Workspace ws;
    test::writeBytes(ws.settings(), fileOf(dataOf({300, 200, 100}, 20, 11, 3)));
    storeWith(ws, {{400, -1}}, ws.options());
    Bytes expected = fileOf(dataOf({400, 300, 200}, 20, 11, 3));
    expected[2] = 16;
    EXPECT_EQ(test::readBytes(ws.settings()), expected);
}

// Each entry reaches the file once: a second store adds nothing again, and a
// store that could not have the lock writes nothing and keeps the entries for the next.
TEST(SettingsStore, EachEntryIsStoredOnceAndALockedFileWaitsForTheNextStore) {
    test::Workspace ws;
    test::writeBytes(ws.settings(), fileOf(dataOf({126, 0, 0})));
    // Refused once, then had.
    struct : device::StoreLock {
        int asked = 0;
        std::string path;
        bool acquire(const char* settings, std::string& why) override {
            path = settings;
            why = "held elsewhere";
            return ++asked > 1;
        }
        void release() override {}
    } lock;
    device::Options refused = ws.options();
    refused.storeLock = &lock;
    device::Device dev(refused);
    const std::string path = ws.settings().string();
    settingsPath = path.c_str();
    Unstored = {};
    loadStoredSettings();
    noteEnteredScore(126);
    EXPECT_FALSE(storeSettings());
    EXPECT_EQ(test::readBytes(ws.settings()), fileOf(dataOf({126, 0, 0})));
    EXPECT_EQ(dev.fileProblems(), std::vector<std::string>{"held elsewhere"});
    EXPECT_EQ(lock.path, ws.settings().string());
    EXPECT_TRUE(storeSettings());
    EXPECT_TRUE(storeSettings());
    settingsPath = nullptr;
    EXPECT_EQ(test::readBytes(ws.settings()), fileOf(dataOf({126, 126, 0})));
}

// Whole runs in the runner: a state taken after a game over of 110 over an
// empty file, loaded over a file that says otherwise, with records of each
// length. The run plays as taken; the file keeps what it holds.
TEST(SettingsStore, ALoadedStateLeavesTheFileOfEveryRecordLengthAsItWas) {
    test::Workspace ws;
    headless::RunOptions o;
    o.device = ws.options(5);
    o.ticks = 10;
    o.saveState = true;
    const headless::RunResult taken = headless::run(o);
    ASSERT_FALSE(taken.savedState.empty());
    o.saveState = false;
    o.loadState = taken.savedState;
    for (const std::size_t length : {12u, 16u, 20u}) {
        SCOPED_TRACE(length);
        const Bytes file = fileOf(dataOf({300, 200, 100}, length, 11, 3));
        test::writeBytes(ws.settings(), file);
        const headless::RunResult loaded = headless::run(o);
        ASSERT_EQ(loaded.loadProblem, "");
        EXPECT_EQ(loaded.state["Settings"]["hiscores"], nlohmann::json::array({0, 0, 0})) << "the run plays as taken";
        EXPECT_EQ(loaded.state["Settings"]["ufoCount"], 8);
        EXPECT_EQ(test::readBytes(ws.settings()), file);
    }
}

}  // namespace

namespace {

// A state taken on the options screen just after its player stepped the UFO
// count (8 to 11 to 5), loaded over a file that says 11: the option was that
// run's to store, not this one's, and the file keeps 11.
TEST(SettingsStore, AStatesChangedOptionIsNotThisRunsToStore) {
    test::Workspace ws;
    test::writeBytes(ws.settings(), fileOf(dataOf({0, 0, 0})));
    headless::RunOptions o;
    o.device = ws.options(5);
    o.ticks = 8;
    o.saveState = true;
    uint32_t tick = 1;
    for (const uint16_t code : {KeySelect, KeyCursorDown, KeySelect, KeyCursorDown, KeySelect, KeySelect})
        o.events.push_back({tick++, KeyEventPress, code});
    const headless::RunResult taken = headless::run(o);
    ASSERT_EQ(taken.state["Settings"]["ufoCount"], 5);
    const Bytes file = fileOf(dataOf({0, 0, 0}, 16, 11));
    test::writeBytes(ws.settings(), file);
    o.saveState = false;
    o.loadState = taken.savedState;
    o.events = {{1, KeyEventPress, KeyBack}};
    o.ticks = 3;
    const headless::RunResult loaded = headless::run(o);
    ASSERT_EQ(loaded.loadProblem, "");
    EXPECT_EQ(test::readBytes(ws.settings()), file);
}

}  // namespace
