// What the page's other files share with web.cpp: rewind and save states on
// the device's snapshots, the device itself, and text handed to the page.
#pragma once

#include <functional>
#include <string>

#include "device/device.h"
#include "ports/common/replay.h"

namespace web {

// Called before a restore (false) and after it succeeded (true).
using Restored = std::function<void(bool after)>;
// The device the states are of (null: none).
void attachStates(device::Device* device, Restored onRestore);
// After each tick: keeps the snapshots that rewinding walks back through.
void afterTick();
// The running device (web.cpp), null before the first boot.
device::Device* handheld();
// Boots a fresh game whose settings file holds only record (web.cpp); "" or why not.
std::string bootFrom(const std::string& settingsPath, const ports::SettingsImage& record, uint32_t seed);
// Text handed to the page (web.cpp): kept until the next, its length by web_text_length.
const char* text(std::string value);

}  // namespace web
