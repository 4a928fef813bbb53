// The page's side of the time-travel layer (ports/common/travel.h): rewind,
// fast-forward and slow motion held by the page's controls, and save states
// (the page keeps them in IndexedDB).
#pragma once

#include <string>

#include "device/device.h"
#include "ports/common/replay.h"
#include "ports/common/travel.h"

namespace web {

// The running game's layer (null before the first boot).
ports::Travel* travel();
// The running device, null before the first boot.
device::Device* handheld();
// Boots a fresh game whose settings file holds only record (a board run's); "" or why not.
std::string bootFrom(const std::string& settingsPath, const ports::SettingsImage& record, uint32_t seed);
// Text handed to the page (web.cpp): kept until the next, its length by web_text_length.
const char* text(std::string value);

}  // namespace web
