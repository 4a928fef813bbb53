// The desktop's names for the sources of ports::HeldKeys: keys and controller
// parts. What each key and button sends is in bindings.h.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>

#include "ports/common/held_keys.h"

namespace desktop {

using Input = ports::HeldKeys;
using ports::NoCode;
using ports::directionCode;
using ports::stickCode;

// Group 0 is the keyboard; a controller's group follows from its instance id.
inline uint64_t keySource(SDL_Scancode scancode) { return Input::source(0, uint32_t(scancode)); }
inline uint32_t controllerGroup(int32_t instance) { return uint32_t(instance) + 1; }
inline uint64_t controllerSource(int32_t instance, int part) {
    return Input::source(controllerGroup(instance), uint32_t(part));
}

}  // namespace desktop
