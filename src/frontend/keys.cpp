// The press table for codes 3 to 86, the release rule, highlight moves and
// the two select actions.
#include <array>

#include "frontend/frontend.h"
#include "game/world.h"
#include "store/settings.h"

namespace {

enum KeyAction : uint8_t { Nothing, MenuUp, MenuDown, OptionsUp, OptionsDown, MenuSelect, OptionSelect, ToTitle, ToMenu };

constexpr uint16_t FirstTableCode = 3, LastTableCode = 86;
constexpr int TableSize = LastTableCode - FirstTableCode + 1;

// The action of a press, by ScreenState.
using Column = std::array<KeyAction, ScreenStateCount>;

struct PressEntry {
    uint8_t bits;  // InputMask bits set before the action
    Column action;
};

//                              Intro    Title   MainMenu    Game     GameOver Help    Hiscores Options       About
constexpr Column UpColumn     = {Nothing, Nothing, MenuUp,     Nothing, Nothing, Nothing, Nothing, OptionsUp,    Nothing};
constexpr Column DownColumn   = {Nothing, Nothing, MenuDown,   Nothing, Nothing, Nothing, Nothing, OptionsDown,  Nothing};
constexpr Column BackColumn   = {ToTitle, ToMenu,  Nothing,    ToTitle, ToMenu,  ToMenu,  ToMenu,  ToMenu,       ToMenu};
constexpr Column SelectColumn = {ToTitle, ToMenu,  MenuSelect, Nothing, ToMenu,  ToMenu,  ToMenu,  OptionSelect, ToMenu};
constexpr Column NoColumn     = {};

// Digits "1" to "9": up/left, up, up/right, left, fire, right, down/left, down, down/right.
constexpr uint8_t DigitBits[9] = {
    InputUp | InputLeft, InputUp, InputUp | InputRight, InputLeft, InputFire,
    InputRight, InputDown | InputLeft, InputDown, InputDown | InputRight,
};

constexpr std::array<PressEntry, TableSize> makePressTable() {
    std::array<PressEntry, TableSize> table{};
    table[KeyCursorUp - FirstTableCode] = PressEntry{0, UpColumn};
    table[KeyCursorDown - FirstTableCode] = PressEntry{0, DownColumn};
    table[KeyBack - FirstTableCode] = PressEntry{0, BackColumn};
    for (uint16_t code = KeyDigitFirst; code <= KeyDigitLast; ++code)
        table[code - FirstTableCode] = PressEntry{DigitBits[code - KeyDigitFirst], NoColumn};
    table['2' - FirstTableCode] = PressEntry{InputUp, UpColumn};
    table['8' - FirstTableCode] = PressEntry{InputDown, DownColumn};
    table[KeySelect - FirstTableCode] = PressEntry{0, SelectColumn};
    return table;
}

constexpr std::array<PressEntry, TableSize> PressTable = makePressTable();

constexpr ScreenState MenuTargets[MenuLast + 1] = {Game, Options, Hiscores, Help, About};

int8_t stepUp(int8_t cursor, int8_t last) {
    cursor = int8_t(cursor - 1);
    return cursor < 0 ? last : cursor;
}

int8_t stepDown(int8_t cursor, int8_t last) {
    cursor = int8_t(cursor + 1);
    return cursor > last ? 0 : cursor;
}

void selectMenuEntry() {
    if (MenuCursor < 0 || MenuCursor > MenuLast) return;
    screenState = MenuTargets[MenuCursor];
    if (screenState == About) ScrollY = ScrollStart;
    // Two presses between ticks can reach the menu and leave it before any
    // menu frame has set the game up: a finished game must not go on.
    if (screenState == Game && !GameReady) setUpGame();
}

// An option changed on the way out reaches the file at once.
void leaveOptions() {
    screenState = MainMenu;
    if (storeOwed()) storeSettings();
}

void selectOption() {
    switch (OptionsCursor) {
    case 0:
        Settings.shipSpeed = uint8_t(Settings.shipSpeed + 1);
        if (Settings.shipSpeed > 3) Settings.shipSpeed = 1;
        noteChosenShipSpeed();
        break;
    case 1:
        Settings.ufoCount = uint8_t(Settings.ufoCount + 3);
        if (Settings.ufoCount > 11) Settings.ufoCount = 5;
        noteChosenUfoCount();
        break;
    case 2:
        leaveOptions();
        break;
    default:
        break;
    }
}

void perform(KeyAction action) {
    switch (action) {
    case Nothing: break;
    case MenuUp: MenuCursor = stepUp(MenuCursor, MenuLast); break;
    case MenuDown: MenuCursor = stepDown(MenuCursor, MenuLast); break;
    case OptionsUp: OptionsCursor = stepUp(OptionsCursor, OptionsLast); break;
    case OptionsDown: OptionsCursor = stepDown(OptionsCursor, OptionsLast); break;
    case MenuSelect: selectMenuEntry(); break;
    case OptionSelect: selectOption(); break;
    case ToTitle:
        // A game left with back is over: the next one starts fresh.
        if (screenState == Game) GameReady = 0;
        screenState = Title;
        break;
    case ToMenu:
        if (screenState == Options)
            leaveOptions();
        else
            screenState = MainMenu;
        break;
    }
}

}  // namespace

uint32_t digitBits(uint16_t code) {
    if (code < KeyDigitFirst || code > KeyDigitLast) return 0;
    return DigitBits[code - KeyDigitFirst];
}

void pressKey(uint16_t code) {
    if (code < FirstTableCode || code > LastTableCode) return;
    const PressEntry& e = PressTable[code - FirstTableCode];
    InputMask |= e.bits;
    // A state outside the nine (never reached) takes only the bits.
    if (screenState < ScreenStateCount) perform(e.action[screenState]);
}

void releaseKey(uint16_t code) {
    const uint32_t bits = digitBits(code);
    if (bits == 0) return;
    releaseControls(bits);
}
