/*
 * Turns SDL's controller events into held keys or commands. handle keeps the open controllers in
 * open_, and button and stick events from a controller not in that map are dropped. Each button,
 * D-pad and stick is a source of its own in the shared Input, so one is set or released by itself,
 * while unplugging releases the controller's whole group.
 */
#include "controllers.h"

namespace desktop {

// The D-pad and the sticks each hold one direction of their own.
enum ControllerPart { PartDpad = 1000, PartStick = 1001, PartRightStick = 1002 };

// Relies on SDL numbering the four D-pad buttons in a row, from up to right.
bool isDpad(SDL_GameControllerButton b) { return b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT; }

bool Controllers::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: add(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: remove(event.cdevice.which); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: button(event.cbutton); return true;
    case SDL_CONTROLLERAXISMOTION: axis(event.caxis); return true;
    default: return false;
    }
}

// SDL's added event carries a device index, the other events an instance id. The id is looked up
// here because open_ is keyed by it.
void Controllers::add(int index) {
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Opening one already open only adds a reference; keep one.
    if (open_.count(id))
        SDL_GameControllerClose(controller);
    else
        open_[id].reset(controller);
}

void Controllers::remove(SDL_JoystickID id) {
    // A pulled controller may leave keys down, so its whole group is let go before it is
    // forgotten.
    input_.releaseGroup(controllerGroup(id));
    open_.erase(id);
}

void Controllers::button(const SDL_ControllerButtonEvent& event) {
    auto found = open_.find(event.which);
    if (found == open_.end()) return;
    SDL_GameController* c = found->second.get();
    const auto part = SDL_GameControllerButton(event.button);
    // A D-pad button steers unless it is bound to an action of its own.
    if (isDpad(part) && !bindings_.forButton(part)) {
        if (!bindings_.steers(Steer::Dpad)) return;
        // All four buttons are read afresh, so up and right together make one diagonal, and
        // letting go of right leaves up. A button with its own action counts as not held.
        const auto held = [&](SDL_GameControllerButton b) { return !bindings_.forButton(b) && SDL_GameControllerGetButton(c, b); };
        input_.set(controllerSource(event.which, PartDpad),
                   directionCode(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                 held(SDL_CONTROLLER_BUTTON_DPAD_LEFT), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)));
        return;
    }
    const uint64_t source = controllerSource(event.which, part);
    const Action* action = bindings_.forButton(part);
    if (action && action->command != Command::None) {
        if (commands_) commands_(source, action->command, event.state == SDL_PRESSED);
    } else if (event.state == SDL_PRESSED) {
        // When the filter takes the press, nothing is held; the button's release still arrives
        // below.
        if (action && !(filter_ && filter_(action->code))) input_.press(source, action->code);
    } else {
        input_.release(source);
    }
}

void Controllers::axis(const SDL_ControllerAxisEvent& event) {
    const bool left = event.axis == SDL_CONTROLLER_AXIS_LEFTX || event.axis == SDL_CONTROLLER_AXIS_LEFTY;
    const bool right = event.axis == SDL_CONTROLLER_AXIS_RIGHTX || event.axis == SDL_CONTROLLER_AXIS_RIGHTY;
    // Triggers are axes too, but are neither left nor right and stop here.
    if (!(left && bindings_.steers(Steer::LeftStick)) && !(right && bindings_.steers(Steer::RightStick))) return;
    auto found = open_.find(event.which);
    if (found == open_.end()) return;
    SDL_GameController* c = found->second.get();
    const auto x = left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX;
    const auto y = left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY;
    input_.set(controllerSource(event.which, left ? PartStick : PartRightStick),
               stickCode(SDL_GameControllerGetAxis(c, x), SDL_GameControllerGetAxis(c, y)));
}

}  // namespace desktop
