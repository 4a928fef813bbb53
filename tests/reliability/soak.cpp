// The whole-system soak: the real system on the device, driven by random keys
// across every screen, in sessions that each boot from the settings file the
// last one saved, run, and tear down. After every paint: each display and
// back-buffer pixel is 0 to 3, the screen state is one of the nine, the heap
// holds what the boot left and nothing more was allocated, and in a game the
// ship is in its box. After every teardown: no block is left, and the file is
// a store whose record 0 is the Settings the session ended with, which the
// next session loads.
//
//   morvathelquint-soak [--frames N] [--seed S] [--folder DIR] [--every-screen]
//
// --every-screen fails the run unless each of the nine screens was painted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <CLI/CLI.hpp>

#include "device/device.h"
#include "device/text.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/recordfile.h"
#include "store/settings.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

struct Args {
    uint64_t frames = 1'000'000;
    uint32_t seed = 1;
    fs::path folder;
    bool everyScreen = false;
};

[[noreturn]] void fail(uint64_t frame, const std::string& what) {
    std::fprintf(stderr, "soak: frame %llu: %s\n", static_cast<unsigned long long>(frame), what.c_str());
    std::exit(1);
}

bool pixelsValid(const uint8_t* pixels) {
    uint8_t high = 0;
    for (int i = 0; i < DisplayBytes; ++i) high |= pixels[i];
    return high <= 3;
}

class Keys {
public:
    explicit Keys(uint32_t seed) : random_(seed) {}

    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }

    // One tick's worth of input: in a game mostly the digits, held and let go;
    // elsewhere the cursor keys, select and back, so every screen is reached.
    void touch(device::Device& dev) {
        if (screenState == Game) {
            if (below(4000) == 0) press(dev, KeyBack);
            if (below(3) != 0) return;
            const int digit = int(below(9));
            dev.key(held_[digit] ? KeyEventRelease : (below(2) ? KeyEventPress : KeyEventPressAlt),
                    uint16_t('1' + digit));
            held_[digit] = !held_[digit];
            return;
        }
        if (below(6) != 0) return;
        const uint32_t roll = below(100);
        if (roll < 30) press(dev, KeySelect);
        else if (roll < 45) press(dev, KeyBack);
        else if (roll < 65) press(dev, KeyCursorDown);
        else if (roll < 80) press(dev, KeyCursorUp);
        else if (roll < 97) press(dev, uint16_t('1' + below(9)));
        else dev.key(uint16_t(below(300)), uint16_t(below(128)));  // kinds and codes the keypad never sends
    }

    void forget() { std::memset(held_, 0, sizeof held_); }

private:
    void press(device::Device& dev, uint16_t code) {
        dev.key(below(2) ? KeyEventPress : KeyEventPressAlt, code);
        dev.key(KeyEventRelease, code);
    }

    std::mt19937 random_;
    bool held_[9] = {};
};

}  // namespace

int main(int argc, char** argv) {
    Args a;
    CLI::App app{"The whole system on the device, driven by random keys across every screen."};
    app.add_option("--frames", a.frames, "paints to run");
    app.add_option("--seed", a.seed, "seed of the keys");
    app.add_option("--folder", a.folder, "where to make the scratch folder for the settings file (kept as it is)");
    app.add_flag("--every-screen", a.everyScreen, "fail unless each of the nine screens was painted");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    const reliability::ScratchFolder scratch(a.folder, "soak");
    const fs::path settings = scratch.path() / "settings";

    Keys player(a.seed);
    uint64_t frames = 0, sessions = 0, games = 0;
    uint64_t perScreen[ScreenStateCount] = {};
    SettingsRecord carried{};
    bool haveCarried = false;
    while (frames < a.frames) {
        device::Options options;
        options.settingsPath = settings;
        options.tickSeed = a.seed + uint32_t(sessions) * 7919u;
        device::Device dev(options);
        dev.boot();
        if (haveCarried && std::memcmp(&carried, &Settings, sizeof carried) != 0)
            fail(frames, "the session did not load the Settings the last one saved");
        if (haveCarried && screenState != Title) fail(frames, "a start with stored settings is not at the title");
        const device::HeapStats booted = dev.heap();
        bool wasGame = false;
        dev.onPaint([&](device::Display display) {
            ++frames;
            if (!pixelsValid(display.data())) fail(frames, "a display pixel above 3");
            if (!pixelsValid(BackBuffer)) fail(frames, "a back-buffer pixel above 3");
            if (screenState >= ScreenStateCount) fail(frames, "screen state " + std::to_string(screenState));
            if (device::textsCut() != 0) fail(frames, "a text too long for its storage");
            ++perScreen[screenState];
            const device::HeapStats now = dev.heap();
            if (now.liveBlocks != booted.liveBlocks || now.allocations != booted.allocations)
                fail(frames, "the heap changed while running");
            if (screenState == Game && (Player.x < ShipMinX || Player.x > ShipMaxX ||
                                        Player.y < ShipMinY || Player.y > ShipMaxY))
                fail(frames, "the ship left its box");
            if (screenState == Game && !wasGame) ++games;
            wasGame = screenState == Game;
        });
        // Sessions of up to a few hundred thousand frames.
        const uint64_t length = 1000 + player.below(300000);
        const uint64_t end = std::min(a.frames, frames + length);
        player.forget();
        while (frames < end) {
            player.touch(dev);
            dev.tick();
        }
        std::memcpy(&carried, &Settings, sizeof carried);
        haveCarried = true;
        dev.teardown();
        if (dev.heap().liveBlocks != 0) fail(frames, "teardown left heap blocks");
        SettingsRecord back{};
        if (countRecords(settings.c_str()) != 1 ||
            readRecord(settings.c_str(), 0, SettingsBytes, &back) != SettingsBytes ||
            std::memcmp(&back, &carried, sizeof back) != 0)
            fail(frames, "the settings file does not hold what the session saved");
        ++sessions;
    }

    std::printf("soak: %llu frames in %llu sessions, %llu games; frames per screen:",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(sessions),
                static_cast<unsigned long long>(games));
    bool all = true;
    for (int s = 0; s < ScreenStateCount; ++s) {
        std::printf(" %llu", static_cast<unsigned long long>(perScreen[s]));
        all = all && perScreen[s] > 0;
    }
    std::printf("\n");
    if (a.everyScreen && !all) {
        std::fprintf(stderr, "soak: not every screen was reached\n");
        return 1;
    }
    return 0;
}
