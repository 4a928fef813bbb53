// morvathelquint-make-runs FOLDER: plays the regression suite's runs on the
// device and writes them as replays (first-start, menu-screens, full-game,
// options). Menus are walked by a fixed list of keys; the game is played by a
// small pilot that reads the world between ticks, as a player reads the screen,
// and presses keys: it shoots and dodges until the weapon has reached its top
// level, then flies into UFOs until the game is over.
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

namespace {

namespace fs = std::filesystem;

constexpr uint16_t Press = KeyEventPress, Release = KeyEventRelease;
constexpr uint16_t Left = '4', Right = '6', UpLeft = '1', UpRight = '3', Up = '2', Fire = '5';

class Driver {
public:
    Driver(const fs::path& settings, uint32_t seed) : device_(options(settings, seed)) {
        replay_.seed = seed;
        replay_.settings = ports::startingSettings(settings);
        device_.boot();
    }

    void key(uint16_t kind, uint16_t code) {
        replay_.events.push_back({ticks_, kind, code});
        device_.key(kind, code);
    }
    void tap(uint16_t code, uint32_t wait = 8) {
        key(Press, code);
        key(Release, code);
        run(wait);
    }
    void run(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i, ++ticks_) device_.tick();
    }
    // Holds exactly these keys from now on.
    void hold(const std::set<uint16_t>& keys) {
        for (uint16_t code : std::set<uint16_t>(held_))
            if (!keys.count(code)) key(Release, code), held_.erase(code);
        for (uint16_t code : keys)
            if (held_.insert(code).second) key(Press, code);
    }
    uint32_t ticks() const { return ticks_; }

    // Tears the run down and writes it (an empty path: throws it away).
    void finish(const fs::path& output) {
        hold({});
        device_.teardown();
        replay_.ticks = ticks_;
        if (output.empty()) return;
        if (auto problem = ports::writeReplay(output, replay_)) throw std::runtime_error(*problem);
        std::printf("%s: %u ticks, %zu keys\n", output.filename().c_str(), unsigned(ticks_), replay_.events.size());
    }

private:
    static device::Options options(const fs::path& settings, uint32_t seed) {
        device::Options o;
        o.settingsPath = settings;
        o.tickSeed = seed;
        return o;
    }

    device::Device device_;
    ports::Replay replay_;
    uint32_t ticks_ = 0;
    std::set<uint16_t> held_;
};

struct Target {
    int dx = 0, dy = 0;  // from the ship's centre to the UFO's
    bool found = false;
};

int visited() { return std::min<int>(liveUfoCount, UfoCount); }

// The UFO lowest on the screen that is still above the ship.
Target nextInLine() {
    Target best;
    int bestY = -1000;
    for (int j = 0; j < visited(); ++j) {
        const Ufo& u = UfoTable[j];
        const int uy = u.y + 4, ux = u.x + 4;
        if (!u.alive || ux < 0 || ux > 95 || uy > Player.y + 4 || uy <= bestY) continue;
        best = {ux - (Player.x + 8), uy - (Player.y + 8), true};
        bestY = uy;
    }
    return best;
}

// How close any UFO can come to a ship centred at (cx, cy) within the next
// frames, whatever its random steps: the squared distance to the box of the
// places it can reach.
int closest(int cx, int cy, int frames) {
    int worst = 1 << 30;
    for (int j = 0; j < visited(); ++j) {
        const Ufo& u = UfoTable[j];
        if (!u.alive) continue;
        const int ux = int8_t(u.x) + 4, uy = u.y + 4;
        const int left = ux - 4 * frames, right = ux + 4 * frames;
        const int top = uy - frames, bottom = uy + (level - 2) * frames;
        const int dx = cx < left ? left - cx : cx > right ? cx - right : 0;
        const int dy = cy < top ? top - cy : cy > bottom ? cy - bottom : 0;
        worst = std::min(worst, dx * dx + dy * dy);
    }
    return worst;
}

// One frame of the pilot while the weapon is still growing: of the nine moves,
// the safest, and among the safe ones the one that lines up the next UFO from
// the bottom row.
std::set<uint16_t> shootAndDodge(int speed) {
    static const uint16_t Keys[3][3] = {{'1', '2', '3'}, {'4', 0, '6'}, {'7', '8', '9'}};
    const Target t = nextInLine();
    const int wanted = t.found ? (t.dx < -1 ? -1 : t.dx > 1 ? 1 : 0) : 0;
    int bestX = 0, bestY = 0;
    long bestScore = -1;
    for (int my = -1; my <= 1; ++my)
        for (int mx = -1; mx <= 1; ++mx) {
            const int x = std::clamp(Player.x + mx * speed, int(ShipMinX), int(ShipMaxX));
            const int y = std::clamp(Player.y + my * speed, int(ShipMinY), int(ShipMaxY));
            const int now = closest(x + 8, y + 8, 1), soon = closest(x + 8, y + 8, 3);
            long score = (now > 110 ? 4 : 0) + (soon > 110 ? 2 : 0);
            score = score * 1000000 + std::min(now, 99999) + (mx == wanted ? 200000 : 0) + (y == ShipMaxY ? 100000 : 0) +
                    (my > 0 ? 50000 : 0);
            if (score > bestScore) bestScore = score, bestX = mx, bestY = my;
        }
    const uint16_t move = Keys[bestY + 1][bestX + 1];
    if (move) return {move, Fire};
    return {Fire};
}

// One frame of the pilot looking for a ram.
std::set<uint16_t> ram() {
    Target best;
    int bestDistance = 1 << 30;
    for (int j = 0; j < visited(); ++j) {
        const Ufo& u = UfoTable[j];
        const int dx = u.x + 4 - (Player.x + 8), dy = u.y + 4 - (Player.y + 8);
        if (u.alive && u.x + 4 >= 0 && u.x + 4 <= 95 && dx * dx + dy * dy < bestDistance)
            best = {dx, dy, true}, bestDistance = dx * dx + dy * dy;
    }
    if (!best.found || best.dy >= 0) return {best.dx < 0 ? Left : Right};
    if (std::abs(best.dx) <= 2) return {Up};
    return {best.dx < 0 ? UpLeft : UpRight};
}

// Plays from the main menu's "new game" to the game-over screen; whether the
// weapon reached its top level.
bool playGame(Driver& d) {
    d.tap(KeySelect, 1);
    int topLevel = 0, rams = 0;
    int8_t lives = Player.lives;
    while (screenState == Game) {
        topLevel = std::max<int>(topLevel, Player.weaponLevel);
        d.hold(topLevel < TopWeaponLevel ? shootAndDodge(Settings.shipSpeed) : ram());
        d.run(1);
        if (Player.lives != lives) {
            ++rams, lives = Player.lives;
        }
        if (d.ticks() > 200000) throw std::runtime_error("the pilot's game does not end");
    }
    d.hold({});
    if (topLevel < TopWeaponLevel) return false;
    std::printf("  game over at tick %u: score %d, %d rams\n", unsigned(d.ticks()), int(Player.score), rams);
    return true;
}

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
