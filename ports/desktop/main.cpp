// morvathelquint: the game in a desktop window.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app.h"
#include "ports/common/palette.h"
#include "ports/common/replay.h"

int main(int argc, char** argv) {
    desktop::Config config;
    std::string palette = "grey";
    std::string settings;
    uint32_t seed = 0;
    std::string eventLog, stats;
    bool noPause = false;
    std::string record, replay, hashFrames;
    bool replayExit = false;

    CLI::App app{"Morvathelquint: shoot the UFOs drifting down before they slip past or ram you."};
    app.name("morvathelquint");
    app.set_version_flag("--version", std::string("morvathelquint ") + MORVATHELQUINT_VERSION);
    app.add_option("--scale", config.scale, "Integer scale of the 96 x 92 display (default: the largest that fits)")
        ->check(CLI::Range(1, 64));
    app.add_flag("--fullscreen", config.fullscreen, "Start in fullscreen (F11 or Alt+Enter toggles)");
    app.add_option("--palette", palette, "Colours of the four grey levels: " + ports::paletteNames())
        ->check(
            [](const std::string& name) {
                return ports::findPalette(name) ? std::string() : "unknown palette '" + name + "' (" + ports::paletteNames() + ")";
            },
            "PALETTE")
        ->capture_default_str();
    auto* settingsOption =
        app.add_option("--settings", settings, "Settings file (default: $XDG_DATA_HOME/morvathelquint/settings)");
    app.add_flag("--no-pause-on-focus-loss", noPause, "Keep the game running while the window is minimised or unfocused");
    app.add_option("--record", record, "Write a replay of this run to FILE when the program ends");
    auto* replayOption = app.add_option("--replay", replay,
                                        "Play a recorded run in real time, then hand the game over to you "
                                        "(settings: replay-settings beside the usual file unless --settings)");
    app.add_flag("--replay-exit", replayExit, "Quit when the replay ends")->needs(replayOption);
    // For tests and measurements; not part of the documented interface.
    auto* seedOption = app.add_option("--seed", seed)->group("")->excludes(replayOption);
    app.add_option("--hash-frames", hashFrames)->group("");
    app.add_option("--event-log", eventLog)->group("");
    app.add_option("--stats", stats)->group("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    if (*settingsOption && settings.empty()) {
        std::fprintf(stderr, "morvathelquint: --settings: the path is empty\n");
        return 2;
    }
    config.palette = ports::findPalette(palette);
    config.settingsPath = settings.empty() ? desktop::defaultSettingsPath() : std::filesystem::path(settings);
    if (!replay.empty()) {
        ports::Replay loaded;
        if (auto problem = ports::readReplay(replay, loaded)) {
            std::fprintf(stderr, "morvathelquint: %s\n", problem->c_str());
            return 2;
        }
        config.seed = loaded.seed;
        config.replay = std::move(loaded);
        // A replay rewrites the settings file it starts from: never the player's own by default.
        if (settings.empty()) config.settingsPath.replace_filename("replay-settings");
    }
    config.replayExit = replayExit;
    config.recordPath = record;
    config.hashFrames = hashFrames;
    config.pauseOnFocusLoss = !noPause;
    if (*seedOption) config.seed = seed;
    config.eventLog = eventLog;
    config.statsFile = stats;
    return desktop::run(config);
}
