#include "controllers.h"

namespace desktop {

// The D-pad and the stick each hold one direction of their own.
enum ControllerPart { PartDpad = 1000, PartStick = 1001 };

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
    input_.releaseGroup(controllerGroup(id));
    open_.erase(id);
}

void Controllers::button(const SDL_ControllerButtonEvent& event) {
    auto found = open_.find(event.which);
    if (found == open_.end()) return;
    SDL_GameController* c = found->second.get();
    const auto part = SDL_GameControllerButton(event.button);
    switch (part) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        input_.set(controllerSource(event.which, PartDpad),
                   directionCode(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP),
                                 SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                 SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                 SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)));
        break;
    default: {
        const uint64_t source = controllerSource(event.which, part);
        const Action* action = bindings_.forButton(part);
        if (action && action->command != Command::None) {
            if (commands_) commands_(source, action->command, event.state == SDL_PRESSED);
        } else if (event.state == SDL_PRESSED) {
            if (action) input_.press(source, action->code);
        } else {
            input_.release(source);
        }
        break;
    }
    }
}

void Controllers::axis(const SDL_ControllerAxisEvent& event) {
    if (event.axis != SDL_CONTROLLER_AXIS_LEFTX && event.axis != SDL_CONTROLLER_AXIS_LEFTY) return;
    auto found = open_.find(event.which);
    if (found == open_.end()) return;
    SDL_GameController* c = found->second.get();
    input_.set(controllerSource(event.which, PartStick),
               stickCode(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                         SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY)));
}

}  // namespace desktop
