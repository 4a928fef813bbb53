// The playfield's last layer, the ship, and the status line below it.
#include "assets/assets.h"
#include "game/world.h"
#include "graphics/graphics.h"

void drawShip() { blitSprite(Player.x, Player.y, playerSprite(Player.facing), SkyValue, BackLayer); }

void drawHud(HostCanvas* canvas) {
    hostMemcpy(DisplayBuffer, BackBuffer, PlayfieldBytes);
    drawText(canvas, 0, HudTop, "score: %5d", Player.score);
    drawText(canvas, 65, HudTop, "lifes: %d", Player.lives);
    // The host draws text in the opposite polarity to the playfield's.
    invertRegion(HudTop, DisplayHeight - 1, 0, DisplayWidth - 1);
}
