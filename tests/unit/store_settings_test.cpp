// What reaches the settings file when a run stores: the file's own table and
// the run's taken together, the options the run changed (else the file's), and
// nothing at all when the file holds that already. Then the same through whole
// runs: a loaded state and a run that never touched its options.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <optional>

#include "device/device.h"
#include "frontend/frontend.h"
#include "ports/common/replay.h"
#include "ports/headless/runner.h"
#include "store/recordfile.h"
#include "store/settings.h"
#include "support.h"

namespace {

using Table = std::array<uint32_t, 3>;

// The value-initialised record has its reserved bytes at zero, which the byte-wise comparisons
// below rely on.
SettingsRecord recordOf(Table hiscores, uint8_t ufoCount = 8, uint8_t shipSpeed = 2) {
    SettingsRecord r{};
    for (int i = 0; i < 3; ++i) r.hiscores[i] = hiscores[std::size_t(i)];
    r.ufoCount = ufoCount;
    r.shipSpeed = shipSpeed;
    return r;
}

// Gives nothing unless all SettingsBytes were read, so a missing file, a file that is no store and
// a shorter record all come back as an empty optional.
std::optional<SettingsRecord> stored(const test::Workspace& ws) {
    device::Device dev(ws.options());
    SettingsRecord r{};
    if (readRecord(ws.settings().c_str(), 0, SettingsBytes, &r) != SettingsBytes) return std::nullopt;
    return r;
}

void putFile(const test::Workspace& ws, const SettingsRecord& r) {
    device::Device dev(ws.options());
    writeRecord(ws.settings().c_str(), 0, SettingsBytes, &r);
}

// Gives 0 when the file cannot be examined. The store test takes a changed inode as the sign that
// the file was written, which holds as long as a store replaces the file and does not write into
// it.
ino_t inodeOf(const test::Workspace& ws) {
    struct stat st {};
    return ::stat(ws.settings().c_str(), &st) == 0 ? st.st_ino : 0;
}

// The difference between run and runStored tells what the run itself changed, while file may have
// been altered by another run in the meantime.
struct StoreCase {
    const char* what;
    SettingsRecord file, run, runStored;  // the file now; the run's Settings and StoredSettings
    SettingsRecord after;
    bool written;
};

// In the expected tables a score counts as often as in the table that has it more often. A file
// with 300, 200, 100 and a run with 300, 300, 200 give 300, 300, 200, not three times 300. Options
// are judged one by one: with the file at 11 and 3, the run at 8 and 1 and its stored record at 8
// and 2, only the speed differs, so 11 and 1 result.
TEST(SettingsStore, TheFileGetsTheBestOfBothTablesAndTheOptionsTheRunChanged) {
    const SettingsRecord start = recordOf({300, 200, 100});
    const StoreCase cases[] = {
        {"a run that scored another 300", start, recordOf({300, 300, 200}), start, recordOf({300, 300, 200}), true},
        {"a restored state holding 0, 0, 0", start, recordOf({0, 0, 0}), recordOf({0, 0, 0}), start, false},
        {"a rewind back across a game over", recordOf({233, 0, 0}), recordOf({0, 0, 0}), recordOf({0, 0, 0}),
         recordOf({233, 0, 0}), false},
        {"both scored", recordOf({500, 300, 0}), recordOf({400, 300, 300}), recordOf({300, 0, 0}),
         recordOf({500, 400, 300}), true},
        {"a twice-standing score stays twice", recordOf({300, 300, 100}), recordOf({300, 200, 100}), start,
         recordOf({300, 300, 200}), true},
        {"an untouched run after another changed the options", recordOf({300, 200, 100}, 11, 3), start, start,
         recordOf({300, 200, 100}, 11, 3), false},
        {"a run that changed the ship speed", recordOf({300, 200, 100}, 11, 3), recordOf({300, 200, 100}, 8, 1),
         start, recordOf({300, 200, 100}, 11, 1), true},
        {"a state with other options, none changed since", start, recordOf({300, 200, 100}, 5, 1),
         recordOf({300, 200, 100}, 5, 1), start, false},
        {"an unsorted file the run adds nothing to", recordOf({100, 300, 200}), recordOf({100, 300, 200}),
         recordOf({100, 300, 200}), recordOf({100, 300, 200}), false},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::Workspace ws;
        putFile(ws, c.file);
        // Taken after putFile, whose own write must not count as the store under test.
        const ino_t before = inodeOf(ws);
        device::Device dev(ws.options());
        const std::string path = ws.settings().string();
        // The global keeps a bare pointer into the local string, so path has to outlive
        // storeSettings(), and the pointer is cleared before the string goes at the end of the
        // loop body.
        settingsPath = path.c_str();
        Settings = c.run;
        StoredSettings = c.runStored;
        storeSettings();
        settingsPath = nullptr;
        const auto after = stored(ws);
        ASSERT_TRUE(after);
        // Compares the whole record, reserved bytes included, not just the five values printed on
        // failure.
        EXPECT_EQ(std::memcmp(&*after, &c.after, SettingsBytes), 0)
            << after->hiscores[0] << " " << after->hiscores[1] << " " << after->hiscores[2] << " options "
            << int(after->ufoCount) << " " << int(after->shipSpeed);
        EXPECT_EQ(inodeOf(ws) != before, c.written) << "written";
        EXPECT_EQ(std::memcmp(&Settings, &c.run, SettingsBytes), 0) << "the run's own record is left as it plays";
    }
}

// A run restored from a state taken with no settings file stored nothing over
// the file it found: the file's table stands.
TEST(SettingsStore, LoadingAStateTakenWithAnEmptyFileKeepsTheFilesHiscores) {
    test::Workspace ws;
    headless::RunOptions o;
    o.device = ws.options(5);
    o.ticks = 10;
    o.saveState = true;
    const headless::RunResult taken = headless::run(o);
    ASSERT_FALSE(taken.savedState.empty());
    // Placed after the first run, so the saved state knows nothing of these scores and still
    // carries a table of zeros.
    putFile(ws, recordOf({1000000, 20199, 500}));
    o.saveState = false;
    o.loadState = taken.savedState;
    const headless::RunResult loaded = headless::run(o);
    ASSERT_EQ(loaded.loadProblem, "");
    // The loaded run keeps its own zeros in memory. Only the file is checked for the larger table,
    // which the store at the end must not lower.
    EXPECT_EQ(loaded.state["Settings"]["hiscores"], nlohmann::json::array({0, 0, 0})) << "the run plays as taken";
    const auto after = stored(ws);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->hiscores[0], 1000000u);
    EXPECT_EQ(after->hiscores[1], 20199u);
    EXPECT_EQ(after->hiscores[2], 500u);
}

}  // namespace
