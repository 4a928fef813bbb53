// The scrolling intro and the title picture.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"

const char TitleCredit[] = "tiny space shooter";

void paintIntro(HostCanvas* canvas) {
    ScrollY = int8_t(ScrollY - 1);
    // The ending paint leaves the host's cleared canvas as it is.
    if (ScrollY < ScrollEnd) {
        screenState = Title;
        return;
    }
    const int32_t y = ScrollY;
    drawText(canvas, 15, y, "Long, long ago");
    drawText(canvas, 23, y + 10, "in a far, far");
    drawText(canvas, 25, y + 20, "galaxy ... ;)");
    invertScreen();
}

void paintTitle(HostCanvas* canvas) {
    drawText(canvas, 20, 85, TitleCredit);
    invertScreen();
    drawPictures(TitleLogo, TitleBackdrop);
}
