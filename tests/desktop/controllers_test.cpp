// Controllers through SDL's own virtual joystick, so the real events and
// mappings of the game controller API are exercised without hardware.
#include "controllers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace desktop;

namespace {

using Events = std::vector<std::pair<uint16_t, uint16_t>>;

// Shared fixture for the tests below. A change to a virtual pad goes through SDL's event queue
// into controllers, which turns it into key codes on input; the callback of input appends them to
// events, where a test reads them with take. The members depend on their declaration order: events
// exists before the callback that writes to it, and input before the controllers built on it.
class DesktopControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before SDL_Init so that joystick events are delivered even when no window of this
        // process has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on without the
        // controller subsystem.
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    // gtest destroys the fixture's members after TearDown, so controllers outlives SDL. Each test
    // unplugs its pads before it ends, while SDL is still running.
    void TearDown() override { SDL_Quit(); }

    // Plugs in a virtual controller; its buttons and axes are numbered as SDL's
    // controller buttons and axes.
    SDL_Joystick* plug() {
        // This is a device index, which can shift when devices come and go. It is used at once to
        // open the pad; unplug looks the pad up again by its instance ID.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        // Delivers the device-added event, so that controllers knows the pad before the test
        // presses anything on it.
        pump();
        return joystick;
    }
    void unplug(SDL_Joystick* joystick) {
        // Read before the close, since the joystick pointer must not be used afterwards.
        const int instance = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        // Detaching takes a device index, so the pad's current one is found by comparing instance
        // IDs.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
        // The removal event arrives here, and with it the releases of whatever the pad still held.
        pump();
    }
    void button(SDL_Joystick* joystick, SDL_GameControllerButton b, bool down) {
        // This only stores the new state in the virtual device. SDL turns it into an event at its
        // next joystick update, which pump brings about.
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
        pump();
    }
    void axis(SDL_Joystick* joystick, SDL_GameControllerAxis a, int16_t value) {
        SDL_JoystickSetVirtualAxis(joystick, a, value);
        pump();
    }
    // Drains the queue completely, so when a helper returns, the resulting codes are already
    // recorded. With rebound set, both sets of controls see the same events in the same order.
    void pump() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            controllers.handle(event);
            if (rebound) rebound->handle(event);
        }
    }
    // Empties the record as it returns it, so each expectation covers just what happened since the
    // previous take.
    Events take() { return std::exchange(events, {}); }

    Events events;
    Input input{[this](uint16_t kind, uint16_t code) { events.emplace_back(kind, code); }};
    Controllers controllers{input};
    Controllers* rebound = nullptr;  // a second set of controls on its own bindings, fed the same events
};

}  // namespace

TEST_F(DesktopControllers, DpadStepsThroughTheEightDirections) {
    SDL_Joystick* pad = plug();
    ASSERT_FALSE(controllers.empty());
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(take(), (Events{{KeyEventPress, '2'}}));
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    // The D-pad counts as one control with one code at a time: a new direction first releases the
    // old code, then presses the new one. Codes follow a phone keypad with 1 at the top left, so
    // up and left together give 1, not 2 and 4.
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '2'}, {KeyEventPress, '1'}}));
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '1'}, {KeyEventPress, '4'}}));
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '4'}, {KeyEventPress, '7'}}));
    // No take between these two, so the list below shows both steps: down-left 7 becomes down 8,
    // then 8 is released.
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '7'}, {KeyEventPress, '8'}, {KeyEventRelease, '8'}}));
    unplug(pad);
}

TEST_F(DesktopControllers, LeftStickSteersAndCentresToRelease) {
    SDL_Joystick* pad = plug();
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(take(), (Events{{KeyEventPress, '6'}}));
    axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '6'}, {KeyEventPress, '9'}}));
    // The axes centre one after the other. With X at 0 and Y still full the stick points straight
    // down, which is why 8 is pressed briefly between 9 and rest.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '9'}, {KeyEventPress, '8'}, {KeyEventRelease, '8'}}));
    // The right stick steers nothing.
    axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    EXPECT_EQ(take(), Events{});
    unplug(pad);
}

TEST_F(DesktopControllers, ButtonsFireSelectAndGoBack) {
    SDL_Joystick* pad = plug();
    const std::pair<SDL_GameControllerButton, uint16_t> table[] = {
        {SDL_CONTROLLER_BUTTON_A, '5'}, {SDL_CONTROLLER_BUTTON_START, 86},
        {SDL_CONTROLLER_BUTTON_B, 11}, {SDL_CONTROLLER_BUTTON_BACK, 11}};
    for (auto [b, code] : table) {
        button(pad, b, true);
        button(pad, b, false);
        EXPECT_EQ(take(), (Events{{KeyEventPress, code}, {KeyEventRelease, code}})) << SDL_GameControllerGetStringForButton(b);
    }
    button(pad, SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_EQ(take(), Events{});
    unplug(pad);
}

// Both pads hold 5, and the first also holds 6. A code is released when its last holder lets go,
// so removing the first pad ends 6 alone and removing the second ends 5.
TEST_F(DesktopControllers, UnpluggingReleasesWhatItHeld) {
    SDL_Joystick* first = plug();
    SDL_Joystick* second = plug();
    button(first, SDL_CONTROLLER_BUTTON_A, true);
    button(second, SDL_CONTROLLER_BUTTON_A, true);
    button(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // Drops the presses, leaving just the releases caused by unplugging to compare.
    take();
    unplug(first);
    // "5" is still held by the second controller.
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '6'}}));
    EXPECT_TRUE(input.held('5'));
    unplug(second);
    EXPECT_EQ(take(), (Events{{KeyEventRelease, '5'}}));
    EXPECT_TRUE(controllers.empty());
}

TEST_F(DesktopControllers, TheDpadAndTheSticksCanBeRebound) {
    Events reboundEvents;
    Input reboundInput{[&](uint16_t kind, uint16_t code) { reboundEvents.emplace_back(kind, code); }};
    Bindings bindings = Bindings::defaults();
    // Replaces the whole list of steering controls, so the left stick stops steering because it is
    // not named here.
    bindings.steer = {Steer::Dpad, Steer::RightStick};
    // The buttons are indexed by action. A button bound to an action is taken out of steering,
    // even though the D-pad as a whole still steers.
    bindings.buttons[std::size_t(findAction("select"))] = {SDL_CONTROLLER_BUTTON_DPAD_UP};
    Controllers custom{reboundInput, bindings};
    rebound = &custom;
    SDL_Joystick* pad = plug();
    // D-pad up selects; the D-pad's other buttons still steer, without up.
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    // With up bound to select, left gives a plain 4 here, where the default bindings would give 1
    // for up and left.
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    EXPECT_EQ(std::exchange(reboundEvents, {}),
              (Events{{KeyEventPress, 86}, {KeyEventPress, '4'}, {KeyEventRelease, 86}, {KeyEventRelease, '4'}}));
    // The right stick steers, the left one no longer does.
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Negative Y is up in SDL, hence the 2.
    axis(pad, SDL_CONTROLLER_AXIS_RIGHTY, -32767);
    axis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 0);
    EXPECT_EQ(std::exchange(reboundEvents, {}), (Events{{KeyEventPress, '2'}, {KeyEventRelease, '2'}}));
    // The fixture's own controllers heard the same events under the default bindings; their codes
    // are not part of this test.
    take();
    unplug(pad);
    // custom is a local of this test, so the pointer is cleared before custom goes, but after
    // unplug, so that custom also sees the removal.
    rebound = nullptr;
}

TEST_F(DesktopControllers, APressThePortTakesGoesNoFurther) {
    Events seen;
    Input other{[&](uint16_t kind, uint16_t code) { seen.emplace_back(kind, code); }};
    // The last argument is asked about a code before it is passed on. Returning true keeps it from
    // other, and the release of that button is not sent either, so no unmatched release appears.
    Controllers custom{other, Bindings::defaults(), {}, [](uint16_t code) { return code == KeyBack; }};
    rebound = &custom;
    SDL_Joystick* pad = plug();
    for (auto b : {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_A}) {
        button(pad, b, true);
        button(pad, b, false);
    }
    EXPECT_EQ(seen, (Events{{KeyEventPress, '5'}, {KeyEventRelease, '5'}})) << "back was taken, fire was not";
    take();
    unplug(pad);
    rebound = nullptr;
}
