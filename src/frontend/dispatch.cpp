// The screen state, the front end's globals, and the paint and key dispatch.
#include "frontend/frontend.h"

uint8_t screenState;
uint32_t InputMask;
int8_t MenuCursor;
int8_t OptionsCursor;
int8_t ScrollY;

void resetFrontEnd() {
    InputMask = 0;
    OptionsCursor = 0;
    MenuCursor = 0;
    ScrollY = ScrollStart;
}

void paintScreen(HostCanvas* canvas) { (void)canvas; }

void handleKey(uint16_t code, uint16_t kind) {
    (void)code;
    (void)kind;
}
