// Shots in flight: plotted where they are, then moved, then retired off screen.
#include "game/world.h"
#include "graphics/graphics.h"

void moveShots() {
    for (int k = 0; k < ShotCount; ++k) {
        Shot& shot = ShotTable[k];
        if (!shot.active) continue;
        // Always true with ship speeds 1..3; a damaged speed can start a shot
        // off the buffer, which is then not plotted until it flies into it.
        if (uint8_t(shot.x) < DisplayWidth && uint8_t(shot.y) < DisplayHeight)
            BackBuffer[shot.y * DisplayWidth + shot.x] = 3;
        shot.x = int8_t(shot.x + shot.dx);
        shot.y = int8_t(shot.y + shot.dy);
        if (shot.y < 0 || shot.x < 0 || shot.x > DisplayWidth - 1) shot.active = 0;
    }
}
