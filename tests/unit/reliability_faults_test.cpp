// Faults in the device's file layer while the whole system starts and saves:
// each open, read, write and close in turn fails or comes up short, and each
// step of the save's commit fails or dies, during start-up and during the
// save at shut-down, from several settings files. Nothing crashes or leaks,
// every paint stays in range, a file can only change by a whole commit, and
// the next run without faults starts from what is on disk and saves cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/device.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "store/recordfile.h"
#include "store/settings.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using test::storeOf;

const Bytes Stored = {0x10, 0x27, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 11, 3, 0xAB, 0xCD};

struct Start {
    const char* name;
    bool exists;
    Bytes file;
};

const Start Starts[] = {
    {"missing", false, {}},
    {"store", true, storeOf(16, Stored)},
    {"twelve-byte record", true, storeOf(12, Bytes(Stored.begin(), Stored.begin() + 12))},
    {"not a store", true, Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'o', 'r', 'e'}},
};

enum class Phase { StartUp, Running, Save };

// One fault: the nth call of a kind (or every one, when nth < 0) in a phase.
struct CallPlan {
    Phase phase;
    device::FileCall call;
    device::CallFault fault;
    int nth;
};

struct Counters {
    int calls[4] = {};
    int injected = 0;
};

bool pixelsInRange(device::Display display) {
    for (uint8_t p : display)
        if (p > 3) return false;
    return true;
}

// The file a fault-free store of what this run owes the file makes from `before`.
Bytes cleanSave(const test::Workspace& ws, const Start& start, const StoreLedger& owed) {
    const fs::path path = ws.path() / "reference";
    fs::remove(path);
    if (start.exists) test::writeBytes(path, start.file);
    device::Device dev;
    const std::string name = path.string();
    settingsPath = name.c_str();
    Unstored = owed;
    storeSettings();
    settingsPath = nullptr;
    return test::readBytes(path);
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "reference") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    Bytes after;     // the file after the faulty run's save
    Bytes clean;     // what a fault-free save of the same Settings makes
    Bytes appended;  // the old file with a new store of them behind it
    bool unchangedAtBoot = false;
};

// Boots from `start` under the faults, runs into a game and back, changes the
// options and a hiscore, and tears down. Then checks what no fault may break.
Outcome faultyRun(const test::Workspace& ws, const Start& start, device::Options options, Phase& phase) {
    fs::remove(ws.settings());
    for (const auto& name : filesIn(ws.path()))
        if (name != "settings") fs::remove(ws.path() / name);
    if (start.exists) test::writeBytes(ws.settings(), start.file);
    Outcome out;
    phase = Phase::StartUp;
    device::Device dev(options);
    dev.boot();
    out.unchangedAtBoot = start.exists ? test::readBytes(ws.settings()) == start.file : !fs::exists(ws.settings());
    phase = Phase::Running;
    bool inRange = true;
    dev.onPaint([&](device::Display display) { inRange = inRange && pixelsInRange(display); });
    dev.advance(30 * 300);  // past the intro, when there is one
    for (uint16_t code : {uint16_t(KeySelect), uint16_t(KeySelect), uint16_t('5'), uint16_t('4')}) {
        dev.key(KeyEventPress, code);
        dev.advance(30 * 40);
    }
    dev.key(KeyEventPress, KeyBack);
    dev.advance(30 * 3);
    EXPECT_TRUE(inRange) << "a paint left a pixel above 3";
    enterHiscore(777777);
    noteEnteredScore(777777);
    Settings.ufoCount = 5;
    noteChosenUfoCount();
    const SettingsRecord saved = Settings;
    const StoreLedger owed = Unstored;
    phase = Phase::Save;
    dev.teardown();
    EXPECT_EQ(dev.heap().liveBlocks, 0u);
    out.after = test::readBytes(ws.settings());
    out.clean = cleanSave(ws, start, owed);
    const Bytes raw(reinterpret_cast<const uint8_t*>(&saved), reinterpret_cast<const uint8_t*>(&saved) + 16);
    out.appended = storeOf(16, raw, start.file);
    return out;
}

// The next run, free of faults, starts from whatever the faulty one left and
// (unless a read or write inside the save damaged the store) saves its own
// Settings whole.
void checkRecovery(const test::Workspace& ws, bool expectSaved = true) {
    device::Device dev(ws.options());
    dev.boot();
    dev.advance(30 * 5);
    enterHiscore(31337);
    noteEnteredScore(31337);
    const SettingsRecord saved = Settings;
    dev.teardown();
    EXPECT_EQ(dev.heap().liveBlocks, 0u);
    EXPECT_TRUE(dev.fileProblems().empty());
    EXPECT_EQ(filesIn(ws.path()), std::vector<std::string>{"settings"}) << "a stray temporary file";
    EXPECT_GE(countRecords(ws.settings().c_str()), 1);
    if (!expectSaved) return;
    uint8_t back[16];
    std::memset(back, 0xEE, sizeof back);
    const int32_t n = readRecord(ws.settings().c_str(), 0, 16, back);
    ASSERT_GE(n, 12);
    EXPECT_EQ(std::memcmp(back, &saved, std::size_t(n)), 0);
}

const char* callName(device::FileCall call) {
    static const char* names[] = {"open", "read", "write", "close"};
    return names[int(call)];
}

int Injected = 0, Trials = 0;

TEST(ReliabilityFaults, EachFileCallFailsOrComesUpShortAtStartUpAndAtTheSave) {
    test::Workspace ws;
    const device::FileCall calls[] = {device::FileCall::Open, device::FileCall::Read, device::FileCall::Write,
                                      device::FileCall::Close};
    for (const Start& start : Starts) {
        for (Phase phaseOfFault : {Phase::StartUp, Phase::Save}) {
            for (device::FileCall call : calls) {
                for (device::CallFault fault : {device::CallFault::Fail, device::CallFault::Short}) {
                    const bool shortens = call == device::FileCall::Read || call == device::FileCall::Write;
                    if (fault == device::CallFault::Short && !shortens) continue;
                    // Every call in turn, then all of them at once.
                    for (int nth = 0;; ++nth) {
                        const int which = nth < 64 ? nth : -1;
                        SCOPED_TRACE(std::string(start.name) + (phaseOfFault == Phase::StartUp ? ", start-up, " : ", save, ") +
                                     callName(call) + (fault == device::CallFault::Fail ? " fails" : " short") +
                                     ", call " + std::to_string(which));
                        Phase phase = Phase::StartUp;
                        Counters counters;
                        device::Options options = ws.options();
                        options.fileFaults.atCall = [&](device::FileCall at) {
                            if (phase != phaseOfFault || at != call) return device::CallFault::Proceed;
                            const int index = counters.calls[int(at)]++;
                            if (which >= 0 && index != which) return device::CallFault::Proceed;
                            ++counters.injected;
                            return fault;
                        };
                        const Outcome out = faultyRun(ws, start, options, phase);
                        ++Trials;
                        Injected += counters.injected;
                        EXPECT_TRUE(out.unchangedAtBoot) << "start-up changed the settings file";
                        const Bytes old = start.exists ? start.file : Bytes{};
                        if (counters.injected == 0 || phaseOfFault == Phase::StartUp) {
                            // A fault at start-up leaves the save itself clean.
                            EXPECT_EQ(out.after, out.clean);
                        } else if (!shortens) {
                            // A failed write-open or close saves nothing; a failed
                            // read-open makes the file look like no store, so the
                            // save starts a new one behind it.
                            EXPECT_TRUE(out.after == old || out.after == out.clean || out.after == out.appended);
                        }
                        checkRecovery(ws, !(shortens && phaseOfFault == Phase::Save && counters.injected > 0));
                        if (which < 0) break;
                        if (counters.injected == 0) nth = 63;  // no such call: on to all at once
                    }
                }
            }
        }
    }
    std::printf("file-call faults: %d injected over %d runs\n", Injected, Trials);
}

TEST(ReliabilityFaults, EachStepOfTheSaveFailsOrDiesAndTheFileIsOldOrNewWhole) {
    test::Workspace ws;
    const device::CommitStep steps[] = {device::CommitStep::CreateFolders,  device::CommitStep::CreateTemporary,
                                        device::CommitStep::WriteTemporary, device::CommitStep::SyncTemporary,
                                        device::CommitStep::Rename,         device::CommitStep::SyncFolder};
    int injected = 0, trials = 0;
    for (const Start& start : Starts) {
        for (device::FaultAction action : {device::FaultAction::Fail, device::FaultAction::Crash}) {
            for (device::CommitStep step : steps) {
                SCOPED_TRACE(std::string(start.name) + ", step " + std::to_string(int(step)) +
                             (action == device::FaultAction::Fail ? " fails" : " dies"));
                Phase phase = Phase::StartUp;
                int hits = 0;
                device::Options options = ws.options();
                options.fileFaults.atStep = [&](device::CommitStep at, const fs::path&) {
                    if (phase != Phase::Save || at != step) return device::FaultAction::Proceed;
                    ++hits;
                    return action;
                };
                const Outcome out = faultyRun(ws, start, options, phase);
                ++trials;
                injected += hits;
                EXPECT_EQ(hits, 1);
                const Bytes old = start.exists ? start.file : Bytes{};
                // Only a fault after the rename leaves the new file.
                EXPECT_EQ(out.after, step == device::CommitStep::SyncFolder ? out.clean : old);
                checkRecovery(ws);
            }
        }
    }
    std::printf("commit-step faults: %d injected over %d runs\n", injected, trials);
}

}  // namespace
