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
constexpr int8_t TopWeaponLevel = 4;

// The steering and fire keys held, as the key handler keeps them.
enum InputBits : uint32_t {
    InputUp = 1u << 0, InputDown = 1u << 1, InputLeft = 1u << 2, InputRight = 1u << 3, InputFire = 1u << 4,
};

// gameEnded: the frame's first fatal ram has ended the game; the screen layer
// shows GameOver once the frame is done. GameReady: setUpGame has run since
// the main menu was entered, so the next game starts fresh.
#define GAME_STATE(VALUE, BUFFER, TABLE, ADDRESS)           \
    VALUE(uint32_t, InputMask, 0, Dumped)                   \
    VALUE(PlayerRecord, Player, {}, Dumped)                 \
    TABLE(Shot, ShotTable, ShotCount)                       \
    TABLE(Ufo, UfoTable, UfoCount)                          \
    VALUE(uint8_t, liveUfoCount, InitialUfoCount, Dumped)   \
    VALUE(uint8_t, level, 0, Dumped)                        \
    VALUE(uint32_t, gameTicks, 0, Dumped)                   \
    VALUE(uint8_t, gameEnded, 0, NotDumped)                 \
    VALUE(uint8_t, GameReady, 0, NotDumped)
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
void enterHiscore(int32_t score);
void drawHud(HostCanvas* canvas);
void difficultyTick();

// How many leading UfoTable records are visited: liveUfoCount, but at most the 64 that exist.
int visitedUfoCount();
// The parts of ufoStep for UFO j, in the order the step runs them (the UFO is drawn after the drift).
void driftUfo(int j);
void testShots(int j);
void testShip(int j);
void drawShip();
