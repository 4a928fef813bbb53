/*
 * Plays the game by reading its global state (Player, UfoTable, level, screenState) before each
 * tick and choosing the keys to hold during it. playGame gets that set from shootAndDodge or ram
 * and passes it to Driver::hold, which turns the difference into press and release events.
 * Driver::key notes an event and hands it to the device, so the replay holds the same keys in the
 * same order. Driver::finish comes last, as it tears the device down.
 */
#include "tools/replays/pilot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "frontend/frontend.h"
#include "game/world.h"
#include "store/settings.h"

namespace pilot {

namespace {

constexpr uint16_t Press = KeyEventPress, Release = KeyEventRelease;
constexpr uint16_t Left = '4', Right = '6', UpLeft = '1', UpRight = '3', Up = '2', Fire = '5';

device::Options options(const std::filesystem::path& settings, uint32_t seed) {
    device::Options o;
    o.settingsPath = settings;
    o.tickSeed = seed;
    return o;
}

struct Target {
    int dx = 0, dy = 0;  // from the ship's centre to the UFO's
    bool found = false;
};

// Keeps the scans within UfoCount. An entry in this range may be dead, so callers test alive as
// well.
int visited() { return std::min<int>(liveUfoCount, UfoCount); }

// The UFO lowest on the screen that is still above the ship.
Target nextInLine() {
    Target best;
    int bestY = -1000;
    for (int j = 0; j < visited(); ++j) {
        const Ufo& u = UfoTable[j];
        const int uy = u.y + 4, ux = u.x + 4;
        // With Player.y at 80, a UFO at y 80 has its centre at 84 and still counts; one at 81 does
        // not. On equal height the first in the table stays.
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
        // The box grows by 4 sideways, 1 up and level - 2 down per frame. With ux 40 and 3 frames
        // it spans 28 to 52, so cx 60 is 8 away and adds 64. With no UFO alive the result stays 1
        // << 30.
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
            // Clamped first, so a move against the edge is judged by where the ship really ends
            // up.
            const int x = std::clamp(Player.x + mx * speed, int(ShipMinX), int(ShipMaxX));
            const int y = std::clamp(Player.y + my * speed, int(ShipMinY), int(ShipMaxY));
            const int now = closest(x + 8, y + 8, 1), soon = closest(x + 8, y + 8, 3);
            long score = (now > 110 ? 4 : 0) + (soon > 110 ? 2 : 0);
            // Safety outweighs the rest: its steps are 2000000 apart, while the other terms add up
            // to 449999 at most. The limit of 110 is a squared distance, so 11 pixels (121) pass
            // and 10 (100) do not.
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
    // A UFO level with the ship or below it is not chased downwards, only sideways. With no target
    // dx is 0, which gives Right.
    if (!best.found || best.dy >= 0) return {best.dx < 0 ? Left : Right};
    if (std::abs(best.dx) <= 2) return {Up};
    return {best.dx < 0 ? UpLeft : UpRight};
}

}  // namespace

Driver::Driver(const std::filesystem::path& settings, uint32_t seed) : device_(options(settings, seed)) {
    replay_.seed = seed;
    // Read before boot, so the replay starts from the settings as they were before the game ran.
    replay_.settings = ports::startingSettings(settings);
    device_.boot();
}

void Driver::key(uint16_t kind, uint16_t code) {
    replay_.events.push_back({ticks_, kind, code});
    device_.key(kind, code);
}

void Driver::tap(uint16_t code, uint32_t wait) {
    key(Press, code);
    key(Release, code);
    run(wait);
}

void Driver::run(uint32_t ticks) {
    for (uint32_t i = 0; i < ticks; ++i, ++ticks_) device_.tick();
}

void Driver::hold(const std::set<uint16_t>& keys) {
    // Walks a copy, because erasing from held_ would invalidate the loop's own iterator.
    for (uint16_t code : std::set<uint16_t>(held_))
        if (!keys.count(code)) key(Release, code), held_.erase(code);
    for (uint16_t code : keys)
        if (held_.insert(code).second) key(Press, code);
}

void Driver::finish(const std::filesystem::path& output) {
    hold({});
    device_.teardown();
    replay_.ticks = ticks_;
    if (output.empty()) return;
    if (auto problem = ports::writeReplay(output, replay_)) throw std::runtime_error(*problem);
    std::printf("%s: %u ticks, %zu keys\n", output.filename().c_str(), unsigned(ticks_), replay_.events.size());
}

bool playGame(Driver& d) {
    d.tap(KeySelect, 1);
    int topLevel = 0, rams = 0;
    int8_t lives = Player.lives;
    while (screenState == Game) {
        // The highest level seen, so losing weapon levels later does not send the pilot back to
        // shooting.
        topLevel = std::max<int>(topLevel, Player.weaponLevel);
        d.hold(topLevel < TopWeaponLevel ? shootAndDodge(Settings.shipSpeed) : ram());
        d.run(1);
        if (Player.lives != lives) {
            ++rams, lives = Player.lives;
        }
        // Throws instead of returning false, which would make the caller try another seed.
        if (d.ticks() > 200000) throw std::runtime_error("the pilot's game does not end");
    }
    d.hold({});
    if (topLevel < TopWeaponLevel) return false;
    std::printf("  game over at tick %u: score %d, %d rams\n", unsigned(d.ticks()), int(Player.score), rams);
    return true;
}

}  // namespace pilot
