// The key help and the scrolling about text.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"

const char AboutCredit[] = "thanks for playing";

void paintHelp(HostCanvas* canvas) {
    drawText(canvas, 45, 25, "navigate:");
    drawText(canvas, 45, 35, "1 - 4, 6 - 9");
    drawText(canvas, 45, 45, "fire: 5");
    drawText(canvas, 45, 55, "menu:");
    drawText(canvas, 60, 65, "green");
    invertScreen();
    drawPictures(HelpBanner, MenuBackdrop);
}

void paintAbout(HostCanvas* canvas) {
    ScrollY = int8_t(ScrollY - 1);
    // The ending paint leaves the host's cleared canvas as it is.
    if (ScrollY < ScrollEnd) {
        screenState = MainMenu;
        return;
    }
    const int32_t y = ScrollY;
    drawText(canvas, 12, y, "Morvathelquint");
    drawText(canvas, 21, y + 10, "version 2.71");
    drawText(canvas, 20, y + 20, AboutCredit);
    invertScreen();
}
