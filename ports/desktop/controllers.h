// Game controllers, plugged in and out while the game runs: D-pad and left
// stick as the eight directions, the other buttons as their bindings say.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>

#include "bindings.h"
#include "input.h"

namespace desktop {

class Controllers {
public:
    // A button bound to a command: which source, which command, pressed or released.
    using CommandSink = std::function<void(uint64_t source, Command command, bool pressed)>;
    // Before a handheld key is pressed: true when the port took the press (back
    // pausing a game), which then goes no further.
    using PressFilter = std::function<bool(uint16_t code)>;
    explicit Controllers(Input& input, Bindings bindings = Bindings::defaults(), CommandSink commands = {},
                         PressFilter filter = {})
        : input_(input), bindings_(std::move(bindings)), commands_(std::move(commands)), filter_(std::move(filter)) {}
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
    Bindings bindings_;
    CommandSink commands_;
    PressFilter filter_;
    std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, Closer>> open_;
};

}  // namespace desktop
