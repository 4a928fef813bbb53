// Game controllers, plugged in and out while the game runs: D-pad and left
// stick as the eight directions, buttons as "5", select and back.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>

#include "input.h"

namespace desktop {

class Controllers {
public:
    explicit Controllers(Input& input) : input_(input) {}
    // Takes the controller events among SDL's; false for any other event.
    bool handle(const SDL_Event& event);
    bool empty() const { return open_.empty(); }

private:
    struct Closer {
        void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
    };
    void add(int index);
    void remove(SDL_JoystickID id);
    void button(const SDL_ControllerButtonEvent& event);
    void axis(const SDL_ControllerAxisEvent& event);

    Input& input_;
    std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, Closer>> open_;
};

}  // namespace desktop
