// What the device's text formatting has seen: a text of the system that does
// not fit the 23 characters of its storage is a fault, counted here so that
// the replay suite and the soak can require that none happened.
#pragma once

#include <cstdint>

namespace device {

// Texts that hostFormat cut to fit, since the program started.
uint64_t textsCut();

}  // namespace device
