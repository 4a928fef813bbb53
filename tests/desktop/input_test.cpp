/*
 * Checks how directions become key codes and how Input keeps track of what is held. The first
 * tests call the two conversion functions directly, without SDL running. The others press, move
 * and release sources, each a key or a controller control with its own number, and compare the
 * events that Input sends to its callback. The rule behind them is that a code stays held as long
 * as at least one source holds it.
 */
#include "input.h"

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <utility>
#include <vector>

using namespace desktop;

// The arguments are up, down, left, right, and the codes lie as on a phone: 1 top left, 9 bottom
// right.
TEST(DesktopKeys, DirectionsFollowTheKeypadGrid) {
    EXPECT_EQ(directionCode(true, false, true, false), '1');
    EXPECT_EQ(directionCode(true, false, false, false), '2');
    EXPECT_EQ(directionCode(true, false, false, true), '3');
    EXPECT_EQ(directionCode(false, false, true, false), '4');
    EXPECT_EQ(directionCode(false, false, false, true), '6');
    EXPECT_EQ(directionCode(false, true, true, false), '7');
    EXPECT_EQ(directionCode(false, true, false, false), '8');
    EXPECT_EQ(directionCode(false, true, false, true), '9');
    EXPECT_EQ(directionCode(false, false, false, false), NoCode);
    // Opposites cancel instead of picking one.
    EXPECT_EQ(directionCode(true, true, false, true), '6');
    EXPECT_EQ(directionCode(true, true, true, true), NoCode);
}

TEST(DesktopKeys, StickSectorsAndDeadZone) {
    // 23170 is 32767 divided by the square root of 2, so a diagonal has the same length as a full
    // push along one axis.
    const int full = 32767, diagonal = 23170;
    EXPECT_EQ(stickCode(0, -full), '2');
    EXPECT_EQ(stickCode(0, full), '8');
    EXPECT_EQ(stickCode(-full, 0), '4');
    EXPECT_EQ(stickCode(full, 0), '6');
    EXPECT_EQ(stickCode(-diagonal, -diagonal), '1');
    EXPECT_EQ(stickCode(diagonal, -diagonal), '3');
    EXPECT_EQ(stickCode(-diagonal, diagonal), '7');
    EXPECT_EQ(stickCode(diagonal, diagonal), '9');
    // The lowest 16-bit value has no positive counterpart in 16 bits, so it is checked apart from
    // -32767.
    EXPECT_EQ(stickCode(-32768, 0), '4');
    // Both axes are off centre, but the push is too short to count as a direction.
    EXPECT_EQ(stickCode(3000, -3000), NoCode);
    EXPECT_EQ(stickCode(0, 0), NoCode);
}

namespace {

// The callback holds the address of this object, so a Recorder must stay where it was built; a
// copy would still write to the first one's events. events is declared first so that it exists
// before input can write to it.
struct Recorder {
    std::vector<std::pair<uint16_t, uint16_t>> events;
    Input input{[this](uint16_t kind, uint16_t code) { events.emplace_back(kind, code); }};
};

using Events = std::vector<std::pair<uint16_t, uint16_t>>;

}  // namespace

TEST(DesktopInput, PressRepeatRelease) {
    Recorder r;
    const uint64_t up = keySource(SDL_SCANCODE_UP);
    r.input.press(up, '2');
    // The third argument marks an auto-repeat, which is sent as KeyEventPressAlt while the key is
    // held.
    r.input.press(up, '2', true);
    r.input.release(up);
    r.input.release(up);  // a second release of a key no longer held sends nothing
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventPressAlt, '2'}, {KeyEventRelease, '2'}}));
}

TEST(DesktopInput, TwoKeysForOneCodeReleaseItOnlyWhenBothAreUp) {
    Recorder r;
    const uint64_t arrow = keySource(SDL_SCANCODE_UP), keypad = keySource(SDL_SCANCODE_KP_8);
    r.input.press(arrow, '2');
    // A second source for a held code still sends its own press, so two presses are followed by a
    // single release.
    r.input.press(keypad, '2');
    r.input.release(arrow);
    EXPECT_TRUE(r.input.held('2'));
    r.input.release(keypad);
    EXPECT_FALSE(r.input.held('2'));
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventPress, '2'}, {KeyEventRelease, '2'}}));
}

TEST(DesktopInput, FocusLossReleasesEverythingHeld) {
    Recorder r;
    r.input.press(keySource(SDL_SCANCODE_UP), '2');
    r.input.press(keySource(SDL_SCANCODE_SPACE), '5');
    r.input.set(controllerSource(3, 1000), '9');
    r.input.releaseAll();
    EXPECT_FALSE(r.input.held('2') || r.input.held('5') || r.input.held('9'));
    // Three presses and three releases. The order of the releases is left open; the next line only
    // requires that 5 is released once.
    EXPECT_EQ(r.events.size(), 6u);
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), std::pair<uint16_t, uint16_t>{KeyEventRelease, '5'}), 1);
    // A repeat of a key that was released meanwhile counts as a new press, and its
    // real release is then sent.
    r.events.clear();
    r.input.press(keySource(SDL_SCANCODE_UP), '2', true);
    r.input.release(keySource(SDL_SCANCODE_UP));
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventRelease, '2'}}));
}

// One source holds at most one code. Setting another releases the first and presses the second,
// setting the same one again sends nothing, and NoCode lets go.
TEST(DesktopInput, ADirectionSourceMovesBetweenCodes) {
    Recorder r;
    const uint64_t dpad = controllerSource(1, 1000);
    r.input.set(dpad, '2');
    r.input.set(dpad, '3');
    r.input.set(dpad, '3');
    r.input.set(dpad, NoCode);
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventRelease, '2'}, {KeyEventPress, '3'}, {KeyEventRelease, '3'}}));
}

TEST(DesktopInput, UnpluggingAControllerReleasesOnlyItsControls) {
    Recorder r;
    r.input.set(controllerSource(1, 1000), '4');
    r.input.press(controllerSource(1, SDL_CONTROLLER_BUTTON_A), '5');
    r.input.set(controllerSource(2, 1000), '6');
    r.input.press(keySource(SDL_SCANCODE_RETURN), 86);
    // Takes both the direction and the button of controller 1, while controller 2 and the keyboard
    // keep theirs.
    r.input.releaseGroup(controllerGroup(1));
    EXPECT_FALSE(r.input.held('4'));
    EXPECT_FALSE(r.input.held('5'));
    EXPECT_TRUE(r.input.held('6'));
    EXPECT_TRUE(r.input.held(86));
}
