// The rule every port turns its controls into key events with (ports::HeldKeys):
// sources, repeats, two controls for one code, focus loss and unplugging, and
// the eight directions of a D-pad or a stick.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/world.h"
#include "ports/common/held_keys.h"
#include "support.h"

using ports::directionCode;
using ports::NoCode;
using ports::stickCode;

namespace {

// A key of the keyboard (group 0) and a part of controller n (group n + 1), as the desktop numbers them.
uint64_t key(uint32_t part) { return ports::HeldKeys::source(0, part); }
uint64_t pad(uint32_t n, uint32_t part) { return ports::HeldKeys::source(n + 1, part); }

}  // namespace

TEST(HeldKeys, DirectionsFollowTheKeypadGrid) {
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

TEST(HeldKeys, StickSectorsAndDeadZone) {
    const int full = 32767, diagonal = 23170;
    EXPECT_EQ(stickCode(0, -full), '2');
    EXPECT_EQ(stickCode(0, full), '8');
    EXPECT_EQ(stickCode(-full, 0), '4');
    EXPECT_EQ(stickCode(full, 0), '6');
    EXPECT_EQ(stickCode(-diagonal, -diagonal), '1');
    EXPECT_EQ(stickCode(diagonal, -diagonal), '3');
    EXPECT_EQ(stickCode(-diagonal, diagonal), '7');
    EXPECT_EQ(stickCode(diagonal, diagonal), '9');
    EXPECT_EQ(stickCode(-32768, 0), '4');
    EXPECT_EQ(stickCode(3000, -3000), NoCode);
    EXPECT_EQ(stickCode(0, 0), NoCode);
}

namespace {

struct Recorder {
    std::vector<std::pair<uint16_t, uint16_t>> events;
    ports::HeldKeys input{[this](uint16_t kind, uint16_t code) { events.emplace_back(kind, code); }};
};

using Events = std::vector<std::pair<uint16_t, uint16_t>>;

}  // namespace

TEST(HeldKeys, PressRepeatRelease) {
    Recorder r;
    const uint64_t up = key(82);
    r.input.press(up, '2');
    r.input.press(up, '2', true);
    r.input.release(up);
    r.input.release(up);  // a second release of a key no longer held sends nothing
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventPressAlt, '2'}, {KeyEventRelease, '2'}}));
}

TEST(HeldKeys, TwoKeysForOneCodeReleaseItOnlyWhenBothAreUp) {
    Recorder r;
    const uint64_t arrow = key(82), keypad = key(96);
    r.input.press(arrow, '2');
    r.input.press(keypad, '2');
    r.input.release(arrow);
    EXPECT_TRUE(r.input.held('2'));
    r.input.release(keypad);
    EXPECT_FALSE(r.input.held('2'));
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventPress, '2'}, {KeyEventRelease, '2'}}));
}

TEST(HeldKeys, FocusLossReleasesEverythingHeld) {
    Recorder r;
    r.input.press(key(82), '2');
    r.input.press(key(44), '5');
    r.input.set(pad(3, 1000), '9');
    r.input.releaseAll();
    EXPECT_FALSE(r.input.held('2') || r.input.held('5') || r.input.held('9'));
    EXPECT_EQ(r.events.size(), 6u);
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), std::pair<uint16_t, uint16_t>{KeyEventRelease, '5'}), 1);
    // A repeat of a key that was released meanwhile counts as a new press, and its
    // real release is then sent.
    r.events.clear();
    r.input.press(key(82), '2', true);
    r.input.release(key(82));
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventRelease, '2'}}));
}

TEST(HeldKeys, ADirectionSourceMovesBetweenCodes) {
    Recorder r;
    const uint64_t dpad = pad(1, 1000);
    r.input.set(dpad, '2');
    r.input.set(dpad, '3');
    r.input.set(dpad, '3');
    r.input.set(dpad, NoCode);
    EXPECT_EQ(r.events, (Events{{KeyEventPress, '2'}, {KeyEventRelease, '2'}, {KeyEventPress, '3'}, {KeyEventRelease, '3'}}));
}

TEST(HeldKeys, UnpluggingAControllerReleasesOnlyItsControls) {
    Recorder r;
    r.input.set(pad(1, 1000), '4');
    r.input.press(pad(1, 0), '5');
    r.input.set(pad(2, 1000), '6');
    r.input.press(key(40), 86);
    r.input.releaseGroup(2);  // controller 1's group
    EXPECT_FALSE(r.input.held('4'));
    EXPECT_FALSE(r.input.held('5'));
    EXPECT_TRUE(r.input.held('6'));
    EXPECT_TRUE(r.input.held(86));
}

// After a restore the game is brought to the keys the player holds, whatever
// held controls the state brought, with or without keys down for them.
TEST(HeldKeys, ARestoreLeavesTheGameHoldingThePlayersControls) {
    using Event = std::pair<uint16_t, uint16_t>;
    const uint16_t R = KeyEventRelease, P = KeyEventPress;
    struct Case {
        const char* what;
        std::vector<uint16_t> keysDown;  // the device's record in the state
        uint32_t mask;                   // the game's held controls in the state
        std::vector<uint16_t> player;
        uint32_t wantMask;
        std::vector<Event> events;
    } const cases[] = {
        {"fire with no key down", {}, InputFire, {}, 0, {{R, '5'}}},
        {"up-left with no key down", {}, InputUp | InputLeft, {}, 0, {{R, '1'}}},
        {"up-left with no key down, up held", {}, InputUp | InputLeft, {'2'}, InputUp, {{R, '1'}, {P, '2'}}},
        {"fire with no key down, fire held", {}, InputFire, {'5'}, InputFire, {}},
        {"every control, down-right held",
         {},
         AllInputBits,
         {'9'},
         InputDown | InputRight,
         {{R, '1'}, {R, '5'}, {R, '6'}, {R, '8'}, {P, '9'}}},
        // Letting go of "1" takes the bit of "2" too, which the player still holds.
        {"up and up-left down, up held", {'2', '1'}, InputUp | InputLeft, {'2'}, InputUp, {{R, '1'}, {P, '2'}}},
        {"a key down the game has let go", {'2'}, 0, {}, 0, {{R, '2'}}},
        {"as the player holds", {'6', KeySelect}, InputRight, {'6', KeySelect}, InputRight, {}},
        {"nothing, then a key", {}, 0, {KeyBack}, 0, {{P, KeyBack}}},
    };
    for (const Case& c : cases) {
        test::Workspace ws;
        device::Device dev(ws.options());
        dev.boot();
        for (uint16_t code : c.keysDown) dev.key(KeyEventPress, code);
        InputMask = c.mask;
        Recorder player;
        for (uint16_t code : c.player) player.input.press(key(code), code);
        std::vector<Event> events;
        ports::matchHeldKeys(dev, player.input, [&](uint16_t kind, uint16_t code) {
            events.emplace_back(kind, code);
            dev.key(kind, code);
        });
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(InputMask, c.wantMask) << c.what;
        dev.teardown();
    }
}
