// The desktop program: the window, the clock and the input around one device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ports/common/palette.h"
#include "ports/common/replay.h"

namespace desktop {

struct Config {
    int scale = 0;  // 0: the default for this screen
    bool fullscreen = false;
    const ports::Palette* palette = &ports::defaultPalette();
    std::filesystem::path settingsPath;
    bool pauseOnFocusLoss = true;
    std::optional<uint32_t> seed;    // fixed seed for tests; otherwise time-based
    std::filesystem::path eventLog;  // for tests: each key event sent, with its tick
    std::filesystem::path statsFile; // for measurements: start-up and tick times
    std::optional<ports::Replay> replay;  // played in real time, then the player takes over
    bool replayExit = false;              // quit when the replay ends instead
    std::filesystem::path recordPath;     // a replay of this run is written here at the end
    std::filesystem::path hashFrames;     // for tests: "TICK HASH" of every painted frame
};

// The settings file's place: $XDG_DATA_HOME/morvathelquint/settings, or under
// ~/.local/share when XDG_DATA_HOME is unset or not absolute.
std::filesystem::path defaultSettingsPath();

// Runs until the window is closed, Ctrl+Q or a signal that would end the
// program (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM and the like); the device
// is torn down in every case so the settings are stored. Returns the exit status.
int run(const Config& config);

}  // namespace desktop
