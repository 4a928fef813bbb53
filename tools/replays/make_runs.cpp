// morvathelquint-make-runs FOLDER: plays the regression suite's runs on the
// device and writes them as replays (first-start, menu-screens, full-game,
// options). Menus are walked by a fixed list of keys; the game is played by the
// pilot (pilot.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include <unistd.h>

#include "device/device.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "ports/common/replay.h"
#include "store/settings.h"
#include "tools/replays/pilot.h"

namespace {

namespace fs = std::filesystem;

using pilot::Driver;
using pilot::playGame;

constexpr uint16_t Left = '4', Right = '6', Fire = '5';

// A first start: the intro scrolls by itself to the title, then the menu.
void firstStart(const fs::path& settings, const fs::path& out) {
    Driver d(settings, 1);
    d.run(160);
    d.tap(KeySelect, 30);
    d.finish(out);
}

// Every screen from the menu, both highlight wraps, and the ways back.
void menuScreens(const fs::path& settings, const fs::path& out) {
    fs::remove(settings);
    Driver d(settings, 2);
    d.run(10);
    d.tap(KeySelect, 20);  // intro skipped to the title
    d.tap(KeyBack, 20);    // title to the menu
    d.tap(KeyCursorUp);    // wraps to "about"
    d.tap(KeyCursorDown);  // wraps to "new game"
    d.tap(KeySelect, 40);  // a game ...
    d.tap(KeyBack, 20);    // ... abandoned to the title
    d.tap(KeySelect, 10);
    for (int entry = 1; entry <= 3; ++entry) {  // options, hiscores, help
        d.tap('8');
        d.tap(KeySelect, 30);
        d.tap(entry % 2 ? KeyBack : KeySelect, 10);
    }
    d.tap(KeyCursorDown);
    d.tap(KeySelect, 60);  // about, left early
    d.tap(KeyBack, 10);
    d.tap(KeySelect, 260);  // about again, to its end
    d.tap('2', 10);         // back up to "help"
    d.finish(out);
}

bool fullGame(const fs::path& settings, const fs::path& out, uint32_t seed) {
    const ports::SettingsImage stored{0x40, 0x42, 0x0F, 0, 0xF4, 0x01, 0, 0, 0x64, 0, 0, 0, 8, 2, 0, 0};
    if (auto problem = ports::restoreSettings(settings, stored)) throw std::runtime_error(*problem);
    Driver d(settings, seed);
    d.tap(KeySelect, 10);  // title to menu
    d.tap(KeyCursorDown);
    d.tap(KeySelect, 10);
    d.tap(KeySelect, 10);  // ship speed 3
    d.tap(KeyBack, 10);
    d.tap(KeyCursorUp, 10);
    if (!playGame(d)) {
        d.finish({});
        return false;
    }
    d.run(60);
    d.tap(KeySelect, 10);  // game over to the menu
    d.tap(KeyCursorDown);
    d.tap(KeyCursorDown);
    d.tap(KeySelect, 40);  // the hiscores with the new entry
    d.tap(KeyBack, 10);
    d.finish(out);
    return true;
}

// A game to its end with every weapon level on the way, from stored hiscores
// (1000000, 500, 100) that the score enters between. The pilot is no expert:
// the first seed whose game it plays up to the top weapon level is kept.
void fullGame(const fs::path& settings, const fs::path& out) {
    for (uint32_t seed = 1; seed < 2000; ++seed) {
        if (fullGame(settings, out, seed)) return;
    }
    throw std::runtime_error("the pilot never reached the top weapon level");
}

// Both options stepped through their values, then a short game with them.
void optionsRun(const fs::path& settings, const fs::path& out) {
    Driver d(settings, 4);
    d.tap(KeySelect, 10);
    d.tap(KeyCursorDown);
    d.tap(KeySelect, 20);                              // the options, from speed 3 and 8 UFOs
    for (int i = 0; i < 4; ++i) d.tap(KeySelect, 6);  // ship speed 1, 2, 3, 1
    d.tap('8');
    for (int i = 0; i < 2; ++i) d.tap(KeySelect, 6);  // UFO count 11, 5
    d.tap(KeyCursorUp);
    d.tap(KeyCursorUp);    // wraps to "back to menu"
    d.tap(KeySelect, 10);  // the menu
    d.tap(KeyCursorUp, 10);
    d.tap(KeySelect, 10);  // a game at speed 1 with 5 UFOs
    d.hold({Left, Fire});
    d.run(40);
    d.hold({Right});
    d.run(60);
    d.hold({});
    d.tap(KeyBack, 10);
    d.tap(KeySelect, 10);
    d.finish(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvathelquint-make-runs FOLDER\n");
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::create_directories(folder);
        const fs::path settings = fs::temp_directory_path() / ("morvathelquint-make-runs-" + std::to_string(getpid()));
        fs::remove(settings);
        firstStart(settings, folder / "first-start.replay");
        menuScreens(settings, folder / "menu-screens.replay");
        fullGame(settings, folder / "full-game.replay");
        optionsRun(settings, folder / "options.replay");
        fs::remove(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvathelquint-make-runs: %s\n", e.what());
        return 1;
    }
    return 0;
}
