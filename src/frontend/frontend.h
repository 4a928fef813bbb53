// The screen state machine, key dispatch and the screens.
#pragma once

#include <cstdint>

#include "host/host.h"

enum ScreenState : uint8_t {
    Intro = 0, Title = 1, MainMenu = 2, Game = 3, GameOver = 4,
    Help = 5, Hiscores = 6, Options = 7, About = 8,
};

enum InputBits : uint32_t {
    InputUp = 1u << 0, InputDown = 1u << 1, InputLeft = 1u << 2, InputRight = 1u << 3, InputFire = 1u << 4,
};

enum KeyEventKind : uint16_t { KeyEventPress = 257, KeyEventPressAlt = 262, KeyEventRelease = 263 };
enum KeyCode : uint16_t { KeyCursorUp = 3, KeyCursorDown = 5, KeyBack = 11, KeySelect = 86 };

constexpr int8_t ScrollStart = 92;

extern uint8_t screenState;
extern uint32_t InputMask;
extern int8_t MenuCursor;
extern int8_t OptionsCursor;
extern int8_t ScrollY;

void resetFrontEnd();
void paintScreen(HostCanvas* canvas);
void handleKey(uint16_t code, uint16_t kind);
