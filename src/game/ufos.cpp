// The UFOs' random drift, their escape at the bottom and their return to the top.
#include "assets/assets.h"
#include "game/world.h"
#include "graphics/graphics.h"

void respawnUfo(int j) {
    // Lands on columns 10 to 85.
    UfoTable[j].x = int8_t(10 + randomBelow(76));
    UfoTable[j].y = 0;
}

void driftUfo(int j) {
    Ufo& ufo = UfoTable[j];
    ufo.x = int8_t(ufo.x + int(randomBelow(9)) - 4);
    // The step is -1 to level - 2 rows: at level 5, -1 to 3, so 1 down on average.
    ufo.y = int8_t(ufo.y + int(randomBelow(level)) - 1);
    if (ufo.y <= HudTop) return;
    respawnUfo(j);
    Player.score = scoreDifference(Player.score, level);
    if (Player.score < 0) Player.score = 0;
}

void ufoStep() {
    const int count = visitedUfoCount();
    ShotPlaces places;
    placeShots(places);
    for (int j = 0; j < count; ++j) {
        if (!UfoTable[j].alive) continue;
        driftUfo(j);
        blitSprite(UfoTable[j].x, UfoTable[j].y, UfoSprite, SkyValue, BackLayer);
        if (shotNear(places, j)) testShots(j);
        // A UFO just shot is already back at row 0, so the ram test uses its new place, not where
        // it was drawn.
        testShip(j);
    }
}
