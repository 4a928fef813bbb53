// The system's state as JSON, keyed by the system's own names.
#pragma once

#include <nlohmann/json.hpp>

#include "device/device.h"

namespace headless {

// What the device shows of the state (Device::visitState); call while the game
// tables are still allocated (before the view's teardown), or they show as null.
nlohmann::ordered_json systemState(const device::Device& dev);

}  // namespace headless
