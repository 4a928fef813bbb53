// The game world: ship, shot and UFO tables, difficulty, and the frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "host/state_map.h"

struct PlayerRecord {
    int8_t x;            // top-left of the 16 x 16 ship; 1..80 after every frame
    int8_t y;            // 1..68 after every frame
    int8_t facing;       // 0 level, 1 banked left, 2 banked right
    int8_t weaponLevel;  // 0..4
    int8_t lives;        // spare ships; the game ends below 0
    int32_t score;
    int32_t upgradeBase;
};
static_assert(offsetof(PlayerRecord, lives) == 4 && offsetof(PlayerRecord, score) == 8);
static_assert(sizeof(PlayerRecord) == 16);

struct Shot {
    int8_t x, y, dx, dy;
    int8_t active;
    uint8_t unused[3];
};
static_assert(sizeof(Shot) == 8);

struct Ufo {
    int8_t x, y;
    int8_t alive;
    uint8_t unused;
};
static_assert(sizeof(Ufo) == 4);

constexpr int ShotCount = 25;
constexpr int ShotGroupSize = 5;
constexpr int UfoCount = 64;
constexpr uint32_t ShotTableBytes = ShotCount * sizeof(Shot);
constexpr uint32_t UfoTableBytes = UfoCount * sizeof(Ufo);
static_assert(ShotTableBytes == 200 && UfoTableBytes == 256);

constexpr uint8_t InitialUfoCount = 8;
constexpr uint8_t StartLevel = 5;
constexpr uint8_t MinimumLevel = 5;
constexpr int8_t StartLives = 3;
constexpr int8_t ShipStartX = 40, ShipStartY = 65;
constexpr int HudTop = 86;
constexpr int8_t ShipMinX = 1, ShipMaxX = 80, ShipMinY = 1, ShipMaxY = 68;
// A level past this would wrap to 0, which the UFO drift cannot use.
constexpr uint8_t MaximumLevel = 255;
constexpr int HitDistanceSquared = 25;
constexpr int RamDistanceSquared = 100;
constexpr int32_t UpgradePointsUnit = 200;
// Game ticks between two more UFOs, and between two levels (the count then starts again).
constexpr uint32_t UfoTicks = 100, LevelTicks = 250;
constexpr int8_t TopWeaponLevel = 4;
// The score is a 32-bit machine value: its sums and differences wrap rather
// than overflow, whatever a state brings (a hit past 2^31 - 1 goes negative,
// an escape from there comes back to the top).
constexpr int32_t scoreSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t scoreDifference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// The steering and fire keys held, as the key handler keeps them.
enum InputBits : uint32_t {
    InputUp = 1u << 0, InputDown = 1u << 1, InputLeft = 1u << 2, InputRight = 1u << 3, InputFire = 1u << 4,
};

// What a record holds between two events of a running system: the values its
// rules keep it in from any state that holds only such values (a restore
// refuses the rest).
// - The ship is inside its box between frames, whatever its speed.
// - lives: any byte. A game goes on while lives >= 0 and each ram takes one,
//   every UFO of its last frame once; from a count a state brings, the 8-bit
//   decrement can reach every other.
// - A shot in flight moves as a volley started it, and is on the display's
//   columns at a row of 0 or more: a ship speed above 3 (the settings file may
//   hold any byte) starts shots below the display, which then fly up into it.
//   A free slot holds its last shot's step, or none; the padding is never written.
constexpr uint32_t AllInputBits = InputUp | InputDown | InputLeft | InputRight | InputFire;
constexpr auto InputDomain = [](uint32_t mask) { return (mask & ~AllInputBits) == 0; };
constexpr auto PlayerDomain = [](const PlayerRecord& p) {
    return p.x >= ShipMinX && p.x <= ShipMaxX && p.y >= ShipMinY && p.y <= ShipMaxY && p.facing >= 0 && p.facing <= 2 &&
           p.weaponLevel >= 0 && p.weaponLevel <= TopWeaponLevel;
};
constexpr auto ShotDomain = [](const Shot& s) {
    const bool volleyStep = s.dx >= -2 && s.dx <= 2 && (s.dy == -5 || s.dy == -4);
    const bool inFlight = volleyStep && s.x >= 0 && s.x < DisplayWidth && s.y >= 0;
    const bool free = volleyStep || (s.dx == 0 && s.dy == 0);
    return (s.active == 1 ? inFlight : s.active == 0 && free) && (s.unused[0] | s.unused[1] | s.unused[2]) == 0;
};
constexpr auto UfoDomain = [](const Ufo& u) { return (u.alive == 0 || u.alive == 1) && u.unused == 0; };
constexpr auto Flag = Within<0, 1>;

// gameEnded: the frame's first fatal ram has ended the game; the screen layer
// shows GameOver once the frame is done (so it is 0 between events).
// GameReady: setUpGame has run since the main menu was entered, so the next
// game starts fresh. gameTicks starts again at 0 when it reaches 250.
#define GAME_STATE(VALUE, BUFFER, TABLE, ADDRESS)                                  \
    VALUE(uint32_t, InputMask, 0, Dumped, InputDomain)                            \
    VALUE(PlayerRecord, Player, {}, Dumped, PlayerDomain)                         \
    TABLE(Shot, ShotTable, ShotCount, ShotDomain)                                 \
    TABLE(Ufo, UfoTable, UfoCount, UfoDomain)                                     \
    VALUE(uint8_t, liveUfoCount, InitialUfoCount, Dumped, AnyValue)               \
    VALUE(uint8_t, level, 0, Dumped, (Within<MinimumLevel, MaximumLevel>))        \
    VALUE(uint32_t, gameTicks, 0, Dumped, LessThan<LevelTicks>)                      \
    VALUE(uint8_t, gameEnded, 0, NotDumped, LessThan<1>)                             \
    VALUE(uint8_t, GameReady, 0, NotDumped, Flag)
STATE_DECLARE(GAME_STATE)

void initWorld();
void setUpGame();
void gameFrame(HostCanvas* canvas);

// Keys let go: their bits leave InputMask.
void releaseControls(uint32_t bits);
void steerShip();
void fireShots();
void clampShip();
void moveShots();
void ufoStep();
void respawnUfo(int j);
bool enterHiscore(int32_t score);  // whether it entered the table shown
void drawHud(HostCanvas* canvas);
void difficultyTick();

// How many leading UfoTable records are visited: liveUfoCount, but at most the 64 that exist.
int visitedUfoCount();
// The parts of ufoStep for UFO j, in the order the step runs them (the UFO is drawn after the drift).
void driftUfo(int j);
void testShots(int j);
// The shots' places, a byte a coordinate, for a quick look before testShots. A
// UFO's step moves no shot, so one look serves every UFO of the frame.
struct ShotPlaces {
    uint8_t x[32], y[32], active[32];
};
void placeShots(ShotPlaces& places);
// Whether an active shot is within 5 columns and 5 rows of UFO j's centre, as
// one that hits must be: without one, testShots(j) changes nothing.
bool shotNear(const ShotPlaces& places, int j);
void testShip(int j);
void drawShip();
