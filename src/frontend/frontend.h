// The screen state machine, key dispatch and the screens.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/state_map.h"

enum ScreenState : uint8_t {
    Intro = 0, Title = 1, MainMenu = 2, Game = 3, GameOver = 4,
    Help = 5, Hiscores = 6, Options = 7, About = 8,
};
constexpr int ScreenStateCount = 9;


constexpr int8_t ScrollStart = 92;
// A scroll paint whose decremented ScrollY is below this ends its screen.
constexpr int8_t ScrollEnd = -26;
constexpr int8_t MenuLast = 4, OptionsLast = 2;

// The 10-row highlight bar of line k starts at BarTop + BarPitch * k.
constexpr int32_t BarTop = 28, BarPitch = 10, BarRows = 10;
constexpr int32_t MenuBarFirstColumn = 44, MenuBarLastColumn = 92;
constexpr int32_t OptionsBarFirstColumn = 6, OptionsBarLastColumn = 89;

// Our wording of the credit lines; each fits the host's 24-byte text and the
// screen width from x 20.
extern const char TitleCredit[];
extern const char AboutCredit[];

// ScrollY counts down from ScrollStart and rests one row past ScrollEnd once a
// scroll is over (0 before start-up has set it); but a state may bring any
// row to a scrolling screen, whose next paint takes one off it, wrapping at
// 8 bits, so every byte can follow: its domain is any value.
#define FRONTEND_STATE(VALUE, BUFFER, TABLE, ADDRESS)                      \
    VALUE(uint8_t, screenState, Intro, Dumped, LessThan<ScreenStateCount>) \
    VALUE(int8_t, MenuCursor, 0, Dumped, (Within<0, MenuLast>))            \
    VALUE(int8_t, OptionsCursor, 0, Dumped, (Within<0, OptionsLast>))      \
    VALUE(int8_t, ScrollY, 0, Dumped, AnyValue)
STATE_DECLARE(FRONTEND_STATE)

void resetFrontEnd();
void paintScreen(HostCanvas* canvas);
// Applies the end of a game after the frame that ended it.
void endGame();
void handleKey(uint16_t code, uint16_t kind);

// keys.cpp
// The InputMask bits of a digit code, 0 for any other code.
uint32_t digitBits(uint16_t code);
void pressKey(uint16_t code);
void releaseKey(uint16_t code);

// The common tail of the menu-style screens: whole-screen inversion, then the
// banner at (0, 0) and the backdrop at (0, 19).
void invertScreen();
// A line of a scrolling screen: drawn at column x, dy rows below ScrollY.
struct ScrollLine {
    const char* text;
    int32_t x, dy;
};
constexpr int ScrollLineCount = 3;
// One scroll step: moves ScrollY up a row and draws the lines, or, once they
// have left the top, switches to the next screen and draws nothing.
void paintScroll(HostCanvas* canvas, const ScrollLine (&lines)[ScrollLineCount], ScreenState next);
void drawPictures(int banner, int backdrop);
void invertBar(int8_t cursor, int32_t firstColumn, int32_t lastColumn);

void paintIntro(HostCanvas* canvas);
void paintTitle(HostCanvas* canvas);
void paintMainMenu(HostCanvas* canvas);
void paintGameOver(HostCanvas* canvas);
void paintHiscores(HostCanvas* canvas);
void paintOptions(HostCanvas* canvas);
void paintHelp(HostCanvas* canvas);
void paintAbout(HostCanvas* canvas);
