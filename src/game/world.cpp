// The game world's records and tables, their set-up, and the frame's step order.
#include "game/world.h"

#include "graphics/graphics.h"
#include "store/settings.h"

PlayerRecord Player;
Shot* ShotTable;
Ufo* UfoTable;
uint8_t liveUfoCount = InitialUfoCount;
uint8_t level;
uint32_t gameTicks;

void initWorld() {
    ShotTable = static_cast<Shot*>(hostAlloc(ShotTableBytes));
    hostMemset(ShotTable, 0, ShotTableBytes);
    UfoTable = static_cast<Ufo*>(hostAlloc(UfoTableBytes));
    hostMemset(UfoTable, 0, UfoTableBytes);
}

void setUpGame() {}

void gameFrame(HostCanvas* canvas) { (void)canvas; }

void difficultyTick() {}
