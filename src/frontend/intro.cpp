// The scrolling intro and the title picture.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"

// Paints the scrolling intro, which leads to the title screen, and that screen itself.
const char TitleCredit[] = "tiny space shooter";

static const ScrollLine IntroLines[ScrollLineCount] = {
    {"Long, long ago", 15, 0},
    {"in a far, far", 23, 10},
    {"galaxy ... ;)", 25, 20},
};

// From 92, ScrollY is drawn at 91 down to -26, 118 paints; the next one switches to Title.
void paintIntro(HostCanvas* canvas) { paintScroll(canvas, IntroLines, Title); }

void paintTitle(HostCanvas* canvas) {
    drawText(canvas, 20, 85, TitleCredit);
    invertScreen();
    drawPictures(TitleLogo, TitleBackdrop);
}
