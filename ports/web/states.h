// Rewind and save states for the page, on the device's snapshots.
#pragma once

#include <functional>
#include <string>

#include "device/device.h"

namespace web {

// Called before a restore (false) and after it succeeded (true).
using Restored = std::function<void(bool after)>;
// The device the states are of (null: none).
void attachStates(device::Device* device, Restored onRestore);
// After each tick: keeps the snapshots that rewinding walks back through.
void afterTick();
// Text handed to the page (web.cpp): kept until the next, its length by web_text_length.
const char* text(std::string value);

}  // namespace web
