// The screen state, the front end's globals, and the paint and key dispatch.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"

// The front end's start-up values; everything else starts from the system's reset.
void resetFrontEnd() {
    InputMask = 0;
    OptionsCursor = 0;
    MenuCursor = 0;
    ScrollY = ScrollStart;
}

using Painter = void (*)(HostCanvas*);

static const Painter Painters[ScreenStateCount] = {
    paintIntro, paintTitle, paintMainMenu, gameFrame, paintGameOver,
    paintHelp, paintHiscores, paintOptions, paintAbout,
};

void paintScreen(HostCanvas* canvas) {
    const uint8_t state = screenState;
    if (state >= ScreenStateCount) return;
    Painters[state](canvas);
    if (gameEnded) endGame();
}

// The game reports its end from inside the frame; once the frame is complete
// the score it shows is entered, the screen changes, and a score that entered
// the table shown reaches the file at once, so that a session that never ends
// normally keeps it (any other waits for the next store).
void endGame() {
    gameEnded = 0;
    GameReady = 0;
    const bool entered = enterHiscore(Player.score);
    noteEnteredScore(Player.score);
    screenState = GameOver;
    if (entered) storeSettings();
}

void handleKey(uint16_t code, uint16_t kind) {
    if (kind == KeyEventRelease) {
        releaseKey(code);
    } else if (kind == KeyEventPress || kind == KeyEventPressAlt) {
        pressKey(code);
    }
}

void invertScreen() { invertRegion(0, DisplayHeight - 1, 0, DisplayWidth - 1); }

void paintScroll(HostCanvas* canvas, const ScrollLine (&lines)[ScrollLineCount], ScreenState next) {
    ScrollY = int8_t(ScrollY - 1);
    // The ending paint leaves the host's cleared canvas as it is.
    if (ScrollY < ScrollEnd) {
        screenState = next;
        return;
    }
    for (const ScrollLine& line : lines) drawText(canvas, line.x, ScrollY + line.dy, line.text);
    invertScreen();
}

void drawPictures(int banner, int backdrop) {
    blitSprite(0, 0, bannerSprite(banner), SkyValue, DisplayLayer);
    blitSprite(0, BannerHeight, backdropSprite(backdrop), SkyValue, DisplayLayer);
}

void invertBar(int8_t cursor, int32_t firstColumn, int32_t lastColumn) {
    const int32_t top = BarTop + BarPitch * int32_t(cursor);
    invertRegion(top, top + BarRows - 1, firstColumn, lastColumn);
}
