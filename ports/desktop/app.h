// The desktop program: the window, the clock and the input around one device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "paths.h"
#include "ports/common/board_client.h"
#include "ports/common/lcd.h"
#include "ports/common/palette.h"
#include "ports/common/replay.h"

namespace desktop {

// A game for the hiscore board (--board URL).
struct BoardSetup {
    std::string url, name;
    std::filesystem::path runsFolder;  // the runs kept: in unsent/ until a board answered for them, then in sent/
    std::optional<board::TicketGrant> ticket;  // none: the board gave none, and the game is an ordinary one
};

struct Config {
    int scale = 0;  // 0: the default for this screen
    bool fullscreen = false;
    const ports::Palette* palette = &ports::defaultPalette();
    ports::Filter filter = ports::Filter::None;
    Bindings bindings = Bindings::defaults();
    std::filesystem::path settingsPath;
    bool pauseOnFocusLoss = true;
    int slowDivisor = 2;    // slow motion: half the speed, or 4 for a quarter
    bool aids = true;       // false for a board run: no rewind, states, slow motion or frame advance
    std::vector<std::string> configProblems;  // told in the window once it is open
    std::filesystem::path statesFolder;       // the save-state slots
    std::filesystem::path lookPath;           // the palette and filter last chosen
    std::filesystem::path resumePath;         // the game left at a quit, offered at the next start; empty: off
    std::filesystem::path boardLeftPath;      // marks a board run ended by a quit, told at the next start
    std::optional<uint32_t> seed;    // fixed seed for tests; otherwise time-based
    std::filesystem::path eventLog;  // for tests: each key event sent, with its tick
    std::filesystem::path statsFile; // for measurements: start-up and tick times
    std::optional<ports::Replay> replay;  // played in real time, then the player takes over
    std::filesystem::path ownSettingsPath;  // the player's file, when the replay plays on another
    bool replayExit = false;              // quit when the replay ends instead
    std::filesystem::path recordPath;     // a replay of this run is written here at the end
    std::filesystem::path hashFrames;     // for tests: "TICK HASH" of every painted frame
    std::optional<BoardSetup> board;      // a game for the hiscore board
};

// Runs until the window is closed, Ctrl+Q or a signal that would end the
// program (SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGALRM and the like); the device
// is torn down in every case so the settings are stored. Returns the exit
// status: 1 when the settings could not be stored at the end.
int run(const Config& config);

}  // namespace desktop
