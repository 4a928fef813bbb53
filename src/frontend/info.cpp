// The key help and the scrolling about text.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"

// Paints the key help, drawn whole each time, and the about text, which scrolls up and then gives
// way to the main menu.
const char AboutCredit[] = "thanks for playing";

void paintHelp(HostCanvas* canvas) {
    drawText(canvas, 45, 25, "navigate:");
    drawText(canvas, 45, 35, "1 - 4, 6 - 9");
    drawText(canvas, 45, 45, "fire: 5");
    drawText(canvas, 45, 55, "menu:");
    drawText(canvas, 60, 65, "green");
    // Inverted before the pictures go on, so they keep their own shades.
    invertScreen();
    drawPictures(HelpBanner, MenuBackdrop);
}

static const ScrollLine AboutLines[ScrollLineCount] = {
    {"Morvathelquint", 12, 0},
    {"version " MORVATHELQUINT_VERSION, 21, 10},
    {AboutCredit, 20, 20},
};

// The menu resets ScrollY on entry; left at -27, the scroll would end at its first paint.
void paintAbout(HostCanvas* canvas) { paintScroll(canvas, AboutLines, MainMenu); }
