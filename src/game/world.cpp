// The game world's records and tables, their set-up, and the frame's step order.
#include "game/world.h"

#include "graphics/graphics.h"
#include "store/settings.h"

// A count above the table's size (a long game, a damaged UFO-count option)
// still reaches only the records that exist.
int visitedUfoCount() { return liveUfoCount < UfoCount ? liveUfoCount : UfoCount; }

static void placeUfos() {
    const int count = visitedUfoCount();
    for (int j = 0; j < count; ++j) {
        UfoTable[j].alive = 1;
        UfoTable[j].x = int8_t(10 + randomBelow(76));
        UfoTable[j].y = 0;
    }
}

void initWorld() {
    ShotTable = static_cast<Shot*>(hostAlloc(ShotTableBytes));
    hostMemset(ShotTable, 0, ShotTableBytes);
    UfoTable = static_cast<Ufo*>(hostAlloc(UfoTableBytes));
    hostMemset(UfoTable, 0, UfoTableBytes);
    placeUfos();
    level = StartLevel;
    Player.y = ShipStartY;
    Player.lives = StartLives;
    Player.x = ShipStartX;
    Player.weaponLevel = 0;
    Player.upgradeBase = 0;
    Player.score = 0;
    Player.facing = 0;
    gameTicks = 0;
}

void setUpGame() {
    Player.score = 0;
    liveUfoCount = Settings.ufoCount;
    level = StartLevel;
    hostMemset(ShotTable, 0, ShotTableBytes);
    Player.lives = StartLives;
    Player.upgradeBase = 0;
    placeUfos();
    GameReady = 1;
}

void gameFrame(HostCanvas* canvas) {
    hostMemset(BackBuffer, 0, DisplayBytes);
    steerShip();
    fireShots();
    moveShots();
    ufoStep();
    clampShip();
    drawShip();
    drawHud(canvas);
}
