// morvathelquint: the game in a desktop window.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app.h"
#include "board_run.h"
#include "config_file.h"
#include "look.h"
#include "ports/common/board_client.h"
#include "ports/common/palette.h"
#include "ports/common/printable.h"
#include "ports/common/replay.h"

// Turns the command line, the config file and the remembered look into one desktop::Config and
// hands it to desktop::run, whose result is the exit status. What the config file can set is
// layered in prefs: the file first, then the look last chosen, then the options given, so the
// later one wins. Only then is it copied into config, and the replay, board and resume parts
// follow. A bad option, an empty path, an unreadable replay or a missing board name returns 2
// before run is called.
int main(int argc, char** argv) {
    desktop::Config config;
    int scale = 0;
    std::string palette, filter;
    std::string settings, configFile;
    uint32_t seed = 0;
    std::string eventLog, stats;
    bool noPause = false, printConfig = false, noResume = false;
    std::string record, replay, hashFrames;
    bool replayExit = false;
    std::string boardUrl, boardName;

    CLI::App app{"Morvathelquint: shoot the UFOs drifting down before they slip past or ram you."};
    app.name("morvathelquint");
    app.set_version_flag("--version", std::string("morvathelquint ") + MORVATHELQUINT_VERSION);
    // Range refuses 0, so 0 stays in scale only when the option is absent; the option pointer is
    // kept to ask that below.
    auto* scaleOption = app.add_option("--scale", scale, "Integer scale of the 96 x 92 display (default: the largest that fits)")
                            ->check(CLI::Range(1, desktop::MaxScale));
    app.add_flag("--fullscreen", config.fullscreen, "Start in fullscreen (F11 or Alt+Enter toggles)");
    // CLI11 takes an empty string from a check as approval and any other as the error text, so an
    // unknown name already ends in the catch below.
    app.add_option("--palette", palette, "Colours of the four grey levels: " + ports::paletteNames() + " (F9 cycles)")
        ->check(
            [](const std::string& name) {
                return ports::findPalette(name) ? std::string() : "unknown palette '" + name + "' (" + ports::paletteNames() + ")";
            },
            "PALETTE");
    app.add_option("--filter", filter, "The LCD look: " + ports::filterNames() + " (F8 cycles)")
        ->check(
            [](const std::string& name) {
                return ports::findFilter(name) ? std::string() : "unknown filter '" + name + "' (" + ports::filterNames() + ")";
            },
            "FILTER");
    auto* settingsOption =
        app.add_option("--settings", settings, "Settings file (default: $XDG_DATA_HOME/morvathelquint/settings)");
    auto* configOption = app.add_option("--config", configFile, "Config file (default: $XDG_CONFIG_HOME/morvathelquint/config.toml)");
    app.add_flag("--print-config", printConfig, "Print the configuration in effect as a commented config file and exit");
    app.add_flag("--no-pause-on-focus-loss", noPause, "Keep the game running while the window is minimised or unfocused");
    app.add_flag("--no-resume", noResume,
                 "Neither keep a game in progress at the quit nor offer the one kept "
                 "($XDG_STATE_HOME/morvathelquint/resume.state)");
    app.add_option("--record", record, "Write a replay of this run to FILE when the program ends");
    auto* replayOption = app.add_option("--replay", replay,
                                        "Play a recorded run in real time, then hand the game over to you "
                                        "(settings: replay-settings beside the usual file unless --settings)");
    app.add_flag("--replay-exit", replayExit, "Quit when the replay ends")->needs(replayOption);
    auto* boardOption =
        app.add_option("--board", boardUrl,
                       "Play a game for the hiscore board at URL (http://HOST:PORT): no rewind, states, frame advance "
                       "or fast-forward; the run is sent at its game over, and kept")
            ->check([](const std::string& url) { return board::boardUrlProblem(url).value_or(""); }, "URL");
    app.add_option("--name", boardName, "Your name on the board (default: name in [board] of the config file)")
        ->check([](const std::string& name) { return board::nameProblem(name).value_or(""); }, "NAME")
        ->needs(boardOption);
    // For tests and measurements; not part of the documented interface. --seed and --replay
    // exclude each other, checked below: CLI11 would list the hidden option in the help.
    auto* seedOption = app.add_option("--seed", seed)->group("");
    app.add_option("--hash-frames", hashFrames)->group("");
    app.add_option("--event-log", eventLog)->group("");
    app.add_option("--stats", stats)->group("");

    try {
        app.parse(argc, argv);
        // Thrown inside the try, so that these pairs are reported in the same way as the errors
        // CLI11 finds itself.
        if (*seedOption && *replayOption) throw CLI::ExcludesError("--seed", "--replay");
        // A board game is its own recording, from the ticket's seed (checked here, as CLI11's
        // own exclusions would hang a dangling "Excludes:" on the help's lines).
        if (*replayOption && *boardOption) throw CLI::ExcludesError("--replay", "--board");
        if (*seedOption && *boardOption) throw CLI::ExcludesError("--seed", "--board");
        if (!record.empty() && *boardOption) throw CLI::ExcludesError("--record", "--board");
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as exceptions too: exit prints their text and gives 0.
        // CLI11's various error codes all become 2, the same status as the other usage errors
        // below.
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    // An option given with an empty value, as from an unset shell variable, would look below like
    // one not given, and the default file would be used without a word.
    for (auto [option, path] : {std::pair{settingsOption, &settings}, std::pair{configOption, &configFile}})
        if (*option && path->empty()) {
            std::fprintf(stderr, "morvathelquint: %s: the path is empty\n", option->get_name().c_str());
            return 2;
        }
    desktop::Preferences prefs;
    const bool ownConfig = !configFile.empty();
    // Problems in the config file do not stop the start: they are collected in config and travel
    // with it to run, or are printed by --print-config.
    config.configProblems = desktop::readConfig(ownConfig ? std::filesystem::path(configFile) : desktop::defaultConfigPath(), ownConfig, prefs);
    config.lookPath = desktop::lookPath();
    const desktop::Look look = desktop::readLook(config.lookPath);
    if (!look.problem.empty()) config.configProblems.push_back("the look last chosen is not read: " + look.problem);
    // The look goes over the config file's values and under the options: with one palette in
    // config.toml, another in the look and a third in --palette, the third is used.
    if (look.palette) prefs.palette = *look.palette;
    if (look.filter) prefs.filter = *look.filter;
    if (*scaleOption) prefs.scale = scale;
    if (!palette.empty()) prefs.palette = palette;
    // The option's check has refused unknown names, so findFilter has a value to dereference here.
    if (!filter.empty()) prefs.filter = *ports::findFilter(filter);
    if (noPause) prefs.pauseOnFocusLoss = false;
    // Placed after the merging, so the printed config includes the look and the options. Problems
    // go to stderr, which leaves stdout a config file that can be redirected.
    if (printConfig) {
        for (const auto& problem : config.configProblems) std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(problem).c_str());
        std::fputs(desktop::formatConfig(prefs).c_str(), stdout);
        return 0;
    }

    config.scale = prefs.scale;
    config.palette = ports::findPalette(prefs.palette);
    config.filter = prefs.filter;
    config.bindings = prefs.bindings;
    config.pauseOnFocusLoss = prefs.pauseOnFocusLoss;
    config.slowDivisor = prefs.slowDivisor;
    config.statesFolder = desktop::statesFolder();
    config.settingsPath = settings.empty() ? desktop::defaultSettingsPath() : std::filesystem::path(settings);
    if (!replay.empty()) {
        ports::Replay loaded;
        if (auto problem = ports::readReplay(replay, loaded)) {
            std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(*problem).c_str());
            return 2;
        }
        // The seed is read before loaded is moved from in the next line.
        config.seed = loaded.seed;
        config.replay = std::move(loaded);
        // A replay rewrites the settings file it starts from: never the player's own by default.
        if (settings.empty()) {
            config.ownSettingsPath = config.settingsPath;
            // Only the last part of the path changes: /a/settings becomes /a/replay-settings. The
            // usual path must be saved in ownSettingsPath first, as it is overwritten here.
            config.settingsPath.replace_filename("replay-settings");
        }
    }
    config.replayExit = replayExit;
    config.recordPath = record;
    config.hashFrames = hashFrames;
    // Cannot replace a replay's seed, since --seed and --replay were refused together above.
    if (*seedOption) config.seed = seed;
    if (*boardOption) {
        // --name goes before the config file's name. Only here, with both sources read, can a
        // missing name be told, so CLI11 cannot require the option itself.
        const std::string name = boardName.empty() ? prefs.boardName : boardName;
        if (name.empty()) {
            std::fprintf(stderr, "morvathelquint: --board: a board game needs your name: --name NAME, or name in the [board] "
                                 "table of the config file\n");
            return 2;
        }
        config.board = desktop::BoardSetup{boardUrl, name, desktop::boardRunsFolder(), std::nullopt};
        // Called once config.board is filled in, as it is handed nothing but config.
        desktop::takeBoardTicket(config);
    }
    // The game left at a quit is the player's own: a run that must be what its options say
    // (a replay, a recording, a board game, a fixed seed) neither keeps nor offers one.
    if (!noResume && replay.empty() && record.empty() && !*boardOption && !*seedOption)
        config.resumePath = desktop::resumePath();
    // Set for every run, unlike resumePath: a board run needs it to leave its mark at a quit, and
    // the next start needs it to find that mark, whatever its options.
    config.boardLeftPath = desktop::boardLeftPath();
    config.eventLog = eventLog;
    config.statsFile = stats;
    return desktop::run(config);
}
