// Start-up and shut-down: what the settings file holds before and after a run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "device/device.h"
#include "frontend/frontend.h"
#include "store/settings.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

using test::storeOf;

// Little-endian record image: three 4-byte hiscores at 0, then the UFO count (8) at byte 12 and
// the ship speed (2) at byte 13; the last two bytes are reserved.
const Bytes Defaults = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0};

// Boots with the given settings file (none when empty), returns the first
// screen, and tears down.
struct StartedRun {
    uint8_t firstScreen;
    SettingsRecord loaded;
};

// No key or tick comes between boot and teardown, so any change to the file is start-up's or
// shut-down's own. The workspace belongs to the caller, so a second call starts from the file the
// first one left.
StartedRun bootAndTearDown(const test::Workspace& ws) {
    device::Device dev(ws.options());
    dev.boot();
    // Copied before teardown, so the checks see the values as boot left them.
    StartedRun run{screenState, Settings};
    dev.teardown();
    EXPECT_EQ(dev.heap().liveBlocks, 0u) << "teardown must free every block";
    return run;
}

TEST(StartUp, FirstRunShowsTheIntroAndCreatesThe28ByteFile) {
    test::Workspace ws;
    const StartedRun run = bootAndTearDown(ws);
    EXPECT_EQ(run.firstScreen, Intro);
    EXPECT_EQ(run.loaded.ufoCount, 8);
    EXPECT_EQ(run.loaded.shipSpeed, 2);
    // 28 bytes are a 4-byte header (capacity and length), the 16-byte record and an 8-byte
    // trailer.
    EXPECT_EQ(test::readBytes(ws.settings()), storeOf(16, Defaults));
    // The next run finds the record and starts at the title.
    EXPECT_EQ(bootAndTearDown(ws).firstScreen, Title);
}

TEST(StartUp, StoredRecordIsUsedAsReadAndWrittenBackWhole) {
    test::Workspace ws;
    // 0x10, 0x27 is 0x2710, the hiscore 10000; 0xAB and 0xCD fill the reserved bytes, so losing
    // them on the way back would show.
    const Bytes stored = {0x10, 0x27, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 3, 9, 0xAB, 0xCD};
    test::writeBytes(ws.settings(), storeOf(16, stored));
    const StartedRun run = bootAndTearDown(ws);
    EXPECT_EQ(run.firstScreen, Title);
    EXPECT_EQ(run.loaded.hiscores[0], 10000u);
    EXPECT_EQ(run.loaded.ufoCount, 3);  // out of range, still used as read
    EXPECT_EQ(run.loaded.shipSpeed, 9);
    EXPECT_EQ(test::readBytes(ws.settings()), storeOf(16, stored));  // reserved bytes carried through
}

TEST(StartUp, ShortRecordKeepsTheOptionDefaultsAndStoresItsCapacity) {
    test::Workspace ws;
    // Twelve bytes end just before the UFO count, so only the three hiscores come from the file.
    const Bytes twelve = {7, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0};
    test::writeBytes(ws.settings(), storeOf(12, twelve));
    const StartedRun run = bootAndTearDown(ws);
    EXPECT_EQ(run.loaded.hiscores[2], 5u);
    EXPECT_EQ(run.loaded.ufoCount, 8);
    EXPECT_EQ(run.loaded.shipSpeed, 2);
    EXPECT_EQ(test::readBytes(ws.settings()), storeOf(12, twelve));
}

TEST(StartUp, LongRecordGivesOnlyItsFirst16Bytes) {
    test::Workspace ws;
    Bytes twenty = Defaults;
    twenty[0] = 42;
    for (uint8_t b : {1, 2, 3, 4}) twenty.push_back(b);
    test::writeBytes(ws.settings(), storeOf(20, twenty));
    const StartedRun run = bootAndTearDown(ws);
    EXPECT_EQ(run.loaded.hiscores[0], 42u);
    // The run owes it nothing: not rewritten (the one that is keeps the tail, SettingsStore.*).
    EXPECT_EQ(test::readBytes(ws.settings()), storeOf(20, twenty));
}

TEST(StartUp, AFileWithoutTheSignatureGetsAStoreAppended) {
    test::Workspace ws;
    // Ten bytes that don't end in the store's signature, so no record is found and the intro comes
    // first.
    const Bytes foreign = {'h', 'e', 'l', 'l', 'o', '\n', 1, 2, 3, 4};
    test::writeBytes(ws.settings(), foreign);
    const StartedRun run = bootAndTearDown(ws);
    EXPECT_EQ(run.firstScreen, Intro);
    EXPECT_EQ(run.loaded.ufoCount, 8);
    EXPECT_EQ(test::readBytes(ws.settings()), storeOf(16, Defaults, foreign));
}

TEST(StartUp, MissingFoldersOnTheSettingsPathAreCreated) {
    test::Workspace ws;
    device::Options options = ws.options();
    options.settingsPath = ws.path() / "a" / "b" / "settings";
    device::Device dev(options);
    dev.boot();
    dev.teardown();
    EXPECT_EQ(test::readBytes(options.settingsPath), storeOf(16, Defaults));
}

TEST(StartUp, WithoutALaunchObjectTheDefaultPathIsUsed) {
    test::Workspace ws;
    const auto cwd = std::filesystem::current_path();
    // The default path is relative, so the working folder decides where the file lands.
    std::filesystem::current_path(ws.path());
    device::Options options = ws.options();
    options.launchObject = false;
    {
        device::Device dev(options);
        dev.boot();
        dev.tick();
        dev.teardown();
    }
    // The working folder is shared by the whole process; it goes back only after the device's
    // teardown has written the file, and before the workspace goes away.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(test::readBytes(ws.path() / "morvathelquint.settings"), storeOf(16, Defaults));
    EXPECT_FALSE(std::filesystem::exists(ws.settings()));
}

}  // namespace
