// The game-over score and the hiscore list.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"

// Both screens write their text first, then invert the display, and add the pictures last so that
// the inversion does not touch them.
void paintGameOver(HostCanvas* canvas) {
    drawText(canvas, 10, 30, "You score: %5d", Player.score);
    invertScreen();
    drawPictures(GameOverBanner, HorizonBackdrop);
}

void paintHiscores(HostCanvas* canvas) {
    // Ranks 1 to 3 land at y 25, 35 and 45.
    for (int i = 0; i < 3; ++i) drawText(canvas, 30, 25 + 10 * i, "%d: %5d", i + 1, int32_t(Settings.hiscores[i]));
    invertScreen();
    drawPictures(HiscoresBanner, HorizonBackdrop);
}
