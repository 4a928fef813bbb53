// Key dispatch: the press table in every state, the release rule, highlight
// moves and option stepping, driven through handleKey.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "frontend/frontend.h"
#include "game/world.h"
#include "store/settings.h"
#include "support.h"

namespace {

// Drives handleKey with single key events and checks what they do to the front end's global state.
// Each test calls start() to put the screen, cursors, scroll and facing at known values, takes a
// Snapshot, edits in it just the fields the key should change, and compares it with a second
// Snapshot taken after the event. Fields left unedited are thereby checked to stay as they were.
// The globals are shared by the whole test program, so start() has to come before any value that a
// test sets itself.
struct Snapshot {
    uint8_t state;
    uint32_t mask;
    int8_t menu, options, scroll, facing;
    uint8_t ufoCount, shipSpeed;
    // The defaulted comparison covers each member, so a field added here is checked at once in the
    // tests that compare snapshots.
    bool operator==(const Snapshot&) const = default;
};

// The values fill Snapshot by position. Two neighbours of the same type, such as the cursors,
// could be swapped here without a compile error, so keep this order equal to the member order.
Snapshot snapshot() {
    return {screenState, InputMask, MenuCursor, OptionsCursor, ScrollY, Player.facing, Settings.ufoCount,
            Settings.shipSpeed};
}

// GoogleTest uses this to print both sides of a failed comparison. The int() casts matter because
// a stream prints the 8-bit integer types as characters.
std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
    return out << "{state " << int(s.state) << ", mask " << s.mask << ", menu " << int(s.menu) << ", options "
               << int(s.options) << ", scroll " << int(s.scroll) << ", facing " << int(s.facing) << ", ufo "
               << int(s.ufoCount) << ", speed " << int(s.shipSpeed) << "}";
}

// Cursors away from their ends, so that a move in either direction shows.
class FrontEndKeys : public ::testing::Test {
protected:
    // A booted system, since a select may set up a game and leaving the options may store them.
    test::Workspace workspace;
    // Built from the workspace, so it must be declared after it. Members are created in this order
    // and destroyed in reverse.
    device::Device dev{workspace.options(7)};

    void SetUp() override {
        // Boot comes first, since it chooses a screen of its own, which start() then replaces.
        dev.boot();
        start(MainMenu);
    }
    void TearDown() override { dev.teardown(); }
    // The resets run first because the assignments below must win over the defaults. The menu
    // cursor 2 lies inside 0..4 and the options cursor 1 inside 0..2, so one step either way
    // cannot wrap.
    static void start(uint8_t state) {
        resetFrontEnd();
        resetSettings();
        screenState = state;
        MenuCursor = 2;
        OptionsCursor = 1;
        ScrollY = 40;
        Player.facing = 1;
    }
};

// Same order as the columns of the press table.
constexpr uint8_t AllStates[] = {Intro, Title, MainMenu, Game, GameOver, Help, Hiscores, Options, About};
constexpr uint16_t PressKinds[] = {KeyEventPress, KeyEventPressAlt};

struct PressCase {
    uint16_t code;
    // The whole mask expected after the press, not just bits to add, as start() is expected to
    // leave the mask empty.
    uint32_t bits;
    // Expected state after the press, by starting state.
    std::array<uint8_t, 9> next;
    int8_t menuMove, optionsMove;  // in MainMenu / Options only
};

// One-letter names keep a row of nine states on one line of the table.
constexpr uint8_t I = Intro, T = Title, M = MainMenu, G = Game, O = GameOver, H = Help, S = Hiscores, P = Options,
                  A = About;
//                                    Intro Title Menu Game Over Help Hisc Opt About
constexpr std::array<uint8_t, 9> Stay = {I, T, M, G, O, H, S, P, A};
// One row for each key that reacts to a press. In the KeyBack row, for example, the fourth column
// is T: back during a game leads to the title, while from the options (eighth column) it leads to
// the menu. The digits '2' and '8' both set a bit and move the highlight, and the other digits
// only set bits.
const PressCase PressCases[] = {
    {KeyCursorUp, 0, Stay, -1, -1},
    {KeyCursorDown, 0, Stay, +1, +1},
    {KeyBack, 0, {T, M, M, T, M, M, M, M, M}, 0, 0},
    // MainMenu: cursor 2 selects "hiscores"; Options: cursor 1 steps the UFO count.
    {KeySelect, 0, {T, M, S, G, M, M, M, P, M}, 0, 0},
    {'1', InputUp | InputLeft, Stay, 0, 0},
    {'2', InputUp, Stay, -1, -1},
    {'3', InputUp | InputRight, Stay, 0, 0},
    {'4', InputLeft, Stay, 0, 0},
    {'5', InputFire, Stay, 0, 0},
    {'6', InputRight, Stay, 0, 0},
    {'7', InputDown | InputLeft, Stay, 0, 0},
    {'8', InputDown, Stay, +1, +1},
    {'9', InputDown | InputRight, Stay, 0, 0},
};

TEST_F(FrontEndKeys, PressTableInEveryStateForBothPressKinds) {
    // Tries each combination from a fresh start: 13 keys, 9 states and 2 press kinds make 234
    // presses.
    for (const PressCase& c : PressCases)
        for (uint8_t state : AllStates)
            for (uint16_t kind : PressKinds) {
                start(state);
                Snapshot want = snapshot();
                // The state itself is the index, so the state constants must run from 0 to 8 in
                // the order of the table's columns.
                want.state = c.next[state];
                want.mask = c.bits;
                // From 2 the menu cursor goes to 1 or 3. In any other state it must stay at 2,
                // even though the same row holds a move.
                if (state == MainMenu) want.menu = int8_t(want.menu + c.menuMove);
                if (state == Options) want.options = int8_t(want.options + c.optionsMove);
                if (state == Options && c.code == KeySelect) want.ufoCount = 11;
                handleKey(c.code, kind);
                EXPECT_EQ(snapshot(), want) << "code " << c.code << " state " << int(state) << " kind " << kind;
            }
}

TEST_F(FrontEndKeys, CodesWithoutAnEntryDoNothingOnPressOrRelease) {
    // One flag for each possible 16-bit code, so that the loop below can skip the keys of the
    // table.
    std::vector<bool> listed(65536, false);
    for (const PressCase& c : PressCases) listed[c.code] = true;
    for (uint8_t state : AllStates) {
        start(state);
        // Bits set beforehand would reveal a release that wrongly clears something. With an empty
        // mask that would go unseen.
        InputMask = InputUp | InputFire;
        const Snapshot before = snapshot();
        // The counter is wider than a key code on purpose: a uint16_t would wrap from 65535 to 0
        // and the loop would never end.
        for (uint32_t code = 0; code < 65536; ++code) {
            if (listed[code]) continue;
            for (uint16_t kind : {KeyEventPress, KeyEventPressAlt, KeyEventRelease}) {
                handleKey(uint16_t(code), kind);
                // ASSERT stops at the first wrong code, where EXPECT could report many thousands
                // of them.
                ASSERT_EQ(snapshot(), before) << "code " << code << " kind " << kind << " state " << int(state);
            }
        }
    }
}

TEST_F(FrontEndKeys, OtherEventKindsAreIgnored) {
    const uint16_t codes[] = {KeyCursorUp, KeyCursorDown, KeyBack, KeySelect, '2', '5', '8'};
    // In these states the keys below do have effects when the event kind is a press, so a kind
    // mistaken for one can show.
    for (uint8_t state : {MainMenu, Options, Game, Title}) {
        start(state);
        InputMask = InputDown;
        const Snapshot before = snapshot();
        for (uint32_t kind = 0; kind < 65536; ++kind) {
            // The three real kinds are left out, and each other 16-bit value has to be ignored.
            if (kind == KeyEventPress || kind == KeyEventPressAlt || kind == KeyEventRelease) continue;
            for (uint16_t code : codes) handleKey(code, uint16_t(kind));
        }
        EXPECT_EQ(snapshot(), before) << "state " << int(state);
    }
}

TEST_F(FrontEndKeys, ReleaseClearsTheDigitsBitsInEveryStateAndLevelsTheShip) {
    for (uint8_t state : AllStates)
        for (uint16_t code = '1'; code <= '9'; ++code) {
            start(state);
            // All five bits are held, so the result shows exactly which ones a release takes away.
            // Releasing '1' clears up and left and leaves down, right and fire.
            InputMask = InputUp | InputDown | InputLeft | InputRight | InputFire;
            Snapshot want = snapshot();
            want.mask &= ~digitBits(code);
            // '5' is the fire key and does not steer, so its release keeps the facing of 1 that
            // start() set. The other eight digits bring it to 0.
            if (code != '5') want.facing = 0;
            handleKey(code, KeyEventRelease);
            EXPECT_EQ(snapshot(), want) << "code " << code << " state " << int(state);
        }
}

TEST_F(FrontEndKeys, ReleasingADiagonalClearsBothBitsWhateverElseIsHeld) {
    // The mask does not count how many keys hold a bit. '2' sets up and '1' sets up and left.
    // Releasing '1' then clears both, although '2' has not been released.
    handleKey('2', KeyEventPress);
    handleKey('1', KeyEventPress);
    EXPECT_EQ(InputMask, uint32_t(InputUp | InputLeft));
    handleKey('1', KeyEventRelease);
    EXPECT_EQ(InputMask, 0u);
    // The same with the diagonal pressed first: '9' sets down and right, '6' sets right again, and
    // releasing '9' leaves nothing.
    handleKey('9', KeyEventPress);
    handleKey('6', KeyEventPress);
    handleKey('9', KeyEventRelease);
    EXPECT_EQ(InputMask, 0u);
}

TEST_F(FrontEndKeys, DigitBitsOutliveTheScreenTheyWerePressedOn) {
    // Moving up from entry 0 wraps to 4, the about entry, so the select below opens that screen
    // with '2' still held.
    MenuCursor = 0;
    handleKey('2', KeyEventPress);
    EXPECT_EQ(MenuCursor, 4);
    handleKey(KeySelect, KeyEventPress);
    EXPECT_EQ(screenState, About);
    EXPECT_EQ(InputMask, uint32_t(InputUp));
    // Changing the screen twice must not touch the mask. Only the release that follows clears the
    // up bit.
    handleKey(KeyBack, KeyEventPress);
    handleKey('2', KeyEventRelease);
    EXPECT_EQ(InputMask, 0u);
    EXPECT_EQ(MenuCursor, 4) << "a release moves no highlight";
}

TEST_F(FrontEndKeys, ReleasingCursorKeysChangesNothing) {
    for (uint16_t code : {KeyCursorUp, KeyCursorDown, KeyBack, KeySelect}) {
        const Snapshot before = snapshot();
        handleKey(code, KeyEventRelease);
        EXPECT_EQ(snapshot(), before) << code;
    }
}

TEST_F(FrontEndKeys, HighlightsWrapAtBothEnds) {
    struct Case {
        uint8_t state;
        // Points at the global cursor itself, so one loop can set and read either of them.
        int8_t* cursor;
        int8_t from;
        uint16_t code;
        int8_t to;
    } cases[] = {
        {MainMenu, &MenuCursor, 0, KeyCursorUp, 4},   {MainMenu, &MenuCursor, 0, '2', 4},
        {MainMenu, &MenuCursor, 4, KeyCursorDown, 0}, {MainMenu, &MenuCursor, 4, '8', 0},
        {Options, &OptionsCursor, 0, KeyCursorUp, 2}, {Options, &OptionsCursor, 0, '2', 2},
        {Options, &OptionsCursor, 2, KeyCursorDown, 0}, {Options, &OptionsCursor, 2, '8', 0},
    };
    for (const Case& c : cases) {
        // start() writes both cursors, so it has to run before the case's own value is stored.
        start(c.state);
        *c.cursor = c.from;
        handleKey(c.code, KeyEventPress);
        EXPECT_EQ(*c.cursor, c.to) << "state " << int(c.state) << " code " << c.code << " from " << int(c.from);
    }
}

TEST_F(FrontEndKeys, MenuSelectsEachEntryAndAboutRestartsTheScroll) {
    // Indexed by the menu cursor, top entry first.
    const uint8_t targets[] = {Game, Options, Hiscores, Help, About};
    for (int8_t k = 0; k < 5; ++k) {
        start(MainMenu);
        MenuCursor = k;
        handleKey(KeySelect, KeyEventPress);
        EXPECT_EQ(screenState, targets[k]) << int(k);
        // Only the about entry sets the scroll, to 92. The other entries keep the 40 from start().
        EXPECT_EQ(ScrollY, k == 4 ? 92 : 40) << int(k);
    }
    // A cursor outside 0..4 selects nothing and leaves the menu open.
    for (int8_t bad : {int8_t(5), int8_t(-1), int8_t(127)}) {
        start(MainMenu);
        MenuCursor = bad;
        handleKey(KeySelect, KeyEventPress);
        EXPECT_EQ(screenState, MainMenu) << int(bad);
    }
}

// '5' has a fire bit but is no second select key: on each line of the menu and the options it
// changes neither the screen nor a setting.
TEST_F(FrontEndKeys, FiveNeverSelects) {
    for (int8_t k = 0; k < 5; ++k) {
        start(MainMenu);
        MenuCursor = k;
        handleKey('5', KeyEventPress);
        EXPECT_EQ(screenState, MainMenu);
    }
    for (int8_t k = 0; k < 3; ++k) {
        start(Options);
        OptionsCursor = k;
        handleKey('5', KeyEventPress);
        EXPECT_EQ(screenState, Options);
        EXPECT_EQ(Settings.shipSpeed, DefaultShipSpeed);
        EXPECT_EQ(Settings.ufoCount, DefaultUfoCount);
    }
}

TEST_F(FrontEndKeys, BackFromTheGameGoesToTheTitleThenTheMenu) {
    // Either key leaves the title for the menu. During the game select does nothing, and back in
    // the menu itself stays there.
    for (uint16_t second : {KeyBack, KeySelect}) {
        start(Game);
        handleKey(KeySelect, KeyEventPress);
        EXPECT_EQ(screenState, Game);
        handleKey(KeyBack, KeyEventPress);
        EXPECT_EQ(screenState, Title);
        handleKey(second, KeyEventPress);
        EXPECT_EQ(screenState, MainMenu);
        handleKey(KeyBack, KeyEventPress);
        EXPECT_EQ(screenState, MainMenu);
    }
}

TEST_F(FrontEndKeys, OptionSteppingFollowsTheByteRule) {
    // The ship speed steps by 1 and restarts at 1 when the result is above 3. The UFO count steps
    // by 3 and restarts at 5 when it is above 11, so 8 gives 11, then 14 becomes 5, then 8. The
    // sum is cut to a byte before it is compared, which is why 255 leads to 0 and not to 1.
    struct Case {
        int8_t line;
        uint8_t start;
        std::vector<int> values;
    } cases[] = {
        {0, 2, {3, 1, 2, 3}},
        {0, 0, {1, 2}},
        {0, 255, {0, 1}},  // wraps to 0, which is not above 3
        {0, 7, {1}},
        {1, 8, {11, 5, 8, 11}},
        {1, 0, {3, 6, 9, 5}},
        {1, 254, {1, 4, 7, 10, 5}},  // 254 + 3 wraps to 1
        {1, 12, {5}},
    };
    for (const Case& c : cases) {
        start(Options);
        OptionsCursor = c.line;
        // A reference, so that the start value and the checks below act on the setting the cursor
        // stands on.
        uint8_t& option = c.line == 0 ? Settings.shipSpeed : Settings.ufoCount;
        option = c.start;
        for (int want : c.values) {
            handleKey(KeySelect, KeyEventPress);
            EXPECT_EQ(int(option), want) << "line " << int(c.line) << " from " << int(c.start);
        }
        EXPECT_EQ(screenState, Options);
    }
}

TEST_F(FrontEndKeys, OptionsSelectOnTheLastLineOrBackLeaveForTheMenu) {
    start(Options);
    OptionsCursor = 2;
    handleKey(KeySelect, KeyEventPress);
    EXPECT_EQ(screenState, MainMenu);
    EXPECT_EQ(Settings.shipSpeed, DefaultShipSpeed);
    EXPECT_EQ(Settings.ufoCount, DefaultUfoCount);
    // Lines outside 0..2 neither leave the screen nor step a setting.
    for (int8_t bad : {int8_t(3), int8_t(-1)}) {
        start(Options);
        OptionsCursor = bad;
        handleKey(KeySelect, KeyEventPress);
        EXPECT_EQ(snapshot().state, Options);
        EXPECT_EQ(Settings.shipSpeed, DefaultShipSpeed);
        EXPECT_EQ(Settings.ufoCount, DefaultUfoCount);
    }
}

TEST_F(FrontEndKeys, CursorsKeepTheirPlaceAcrossVisits) {
    start(MainMenu);
    MenuCursor = 0;
    OptionsCursor = 0;
    // The menu cursor goes from 0 to 1 here, and the options cursor from 0 to 2 through the two
    // downward moves below.
    handleKey(KeyCursorDown, KeyEventPress);  // "options"
    handleKey(KeySelect, KeyEventPress);
    ASSERT_EQ(screenState, Options);
    handleKey('8', KeyEventPress);
    handleKey('8', KeyEventRelease);
    handleKey(KeyCursorDown, KeyEventPress);  // "back to menu"
    EXPECT_EQ(MenuCursor, 1) << "the menu cursor does not move in the options";
    handleKey(KeySelect, KeyEventPress);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(OptionsCursor, 2) << "the options cursor does not move in the menu";
    handleKey(KeyCursorDown, KeyEventPress);  // "hiscores"
    handleKey(KeySelect, KeyEventPress);
    // The hiscores screen has no highlight, so this press must leave the menu cursor at 2.
    handleKey(KeyCursorUp, KeyEventPress);
    handleKey(KeyBack, KeyEventPress);
    EXPECT_EQ(MenuCursor, 2);
    handleKey(KeyCursorUp, KeyEventPress);
    handleKey(KeySelect, KeyEventPress);
    ASSERT_EQ(screenState, Options);
    EXPECT_EQ(OptionsCursor, 2);
}

}  // namespace
