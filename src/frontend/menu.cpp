// The main menu: five entries and the highlight bar.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"

static const char* const MenuTexts[MenuLast + 1] = {"new game", "options", "hiscores", "help", "about"};

void paintMainMenu(HostCanvas* canvas) {
    // Every menu frame sets up the game that "new game" will start.
    setUpGame();
    for (int k = 0; k <= MenuLast; ++k) drawText(canvas, 45, 30 + 10 * k, MenuTexts[k]);
    invertScreen();
    drawPictures(TitleLogo, MenuBackdrop);
    invertBar(MenuCursor, MenuBarFirstColumn, MenuBarLastColumn);
}
