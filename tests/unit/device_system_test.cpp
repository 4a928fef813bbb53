// The real system on the device: what it allocates, and that a run is a
// function of its seed, settings file and events.
#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "ports/common/frame_hash.h"
#include "support.h"

namespace {

// A few hundred ticks that pass through the menus and into a game.
struct Event {
    int tick;
    uint16_t kind, code;
};
const Event Script[] = {
    {5, KeyEventPress, 86},  {10, KeyEventPress, 86}, {12, KeyEventPress, 5},  {14, KeyEventPress, 3},  {20, KeyEventPress, 86}, {30, KeyEventPress, 54}, {40, KeyEventPress, 53},
    {60, KeyEventRelease, 53}, {61, KeyEventRelease, 54}, {80, KeyEventPress, 52}, {90, KeyEventRelease, 52}, {95, KeyEventPressAlt, 56}, {120, KeyEventRelease, 56}, {150, KeyEventPress, 11},
};

std::vector<uint64_t> run(device::Device& dev, int ticks) {
    std::vector<uint64_t> hashes;
    dev.onPaint([&](device::Display d) { hashes.push_back(ports::frameHash(d)); });
    std::size_t next = 0;
    for (int t = 0; t <= ticks; ++t) {
        for (; next < std::size(Script) && Script[next].tick == t; ++next) dev.key(Script[next].kind, Script[next].code);
        if (t < ticks) dev.tick();
    }
    return hashes;
}

TEST(DeviceSystem, FramesAllocateNothingAndTeardownFreesEverything) {
    test::Workspace ws;
    device::Device dev(ws.options(7));
    dev.boot();
    const device::HeapStats booted = dev.heap();
    EXPECT_EQ(booted.liveBlocks, 4u) << "view, method tables, shot and UFO tables";
    run(dev, 400);
    EXPECT_EQ(dev.paints(), 400u);
    EXPECT_EQ(dev.heap().allocations, booted.allocations);
    EXPECT_EQ(dev.heap().liveBlocks, booted.liveBlocks);
    dev.teardown();
    EXPECT_EQ(dev.heap().liveBlocks, 0u);
    EXPECT_EQ(dev.heap().liveBytes, 0u);
}

TEST(DeviceSystem, SameSeedSettingsAndEventsGiveTheSameFrames) {
    std::vector<uint64_t> runs[2];
    for (auto& hashes : runs) {
        test::Workspace ws;
        device::Device dev(ws.options(12345));
        dev.boot();
        hashes = run(dev, 300);
        dev.teardown();
    }
    EXPECT_EQ(runs[0].size(), 300u);
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace

namespace {

// The system's state is the process's: a second device cannot boot while
// one runs (which used to store the second's settings file at the first's
// teardown and then crash), and can once the first has ended.
TEST(DeviceSystem, OneSystemRunsAtATimeInAProcess) {
    test::Workspace a, b;
    device::Device first(a.options());
    first.boot();
    {
        device::Device second(b.options());
        EXPECT_THROW(second.boot(), std::logic_error);
        EXPECT_FALSE(second.running());
    }
    first.advance(300);
    EXPECT_TRUE(first.running());
    first.teardown();
    EXPECT_TRUE(std::filesystem::exists(a.settings()));
    EXPECT_FALSE(std::filesystem::exists(b.settings())) << "nothing of the refused boot was stored";
    device::Device third(b.options());
    EXPECT_NO_THROW(third.boot());
    third.teardown();
    EXPECT_TRUE(std::filesystem::exists(b.settings()));
}

// What a port may ask through the device instead of the system's globals.
TEST(DeviceSystem, TheDeviceAnswersForTheSystem) {
    test::Workspace ws;
    EXPECT_EQ(device::readSettingsRecord(ws.settings()), std::nullopt) << "no file, no record";
    device::SettingsRecordImage record{};
    record[0] = 77;
    record[12] = 5;
    record[13] = 3;
    EXPECT_TRUE(device::writeSettingsRecord(ws.settings(), record).empty());
    EXPECT_EQ(device::readSettingsRecord(ws.settings()), record);
    device::Device dev(ws.options());
    EXPECT_FALSE(dev.onTitle()) << "not running";
    dev.boot();
    EXPECT_TRUE(dev.onTitle()) << "a stored record starts at the title";
    EXPECT_FALSE(dev.inGame());
    for (uint16_t key : {uint16_t(KeySelect), uint16_t(KeySelect)}) {
        dev.key(KeyEventPress, key);
        dev.key(KeyEventRelease, key);
        dev.tick();
    }
    EXPECT_TRUE(dev.inGame());
    dev.teardown();
    EXPECT_FALSE(dev.inGame());
}

}  // namespace
