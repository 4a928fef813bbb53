// The page's side of the time-travel layer (ports/common/travel.h): rewind,
// fast-forward and slow motion held by the page's controls, and save states
// (the page keeps them in IndexedDB).
#pragma once

#include <string>

#include "ports/common/travel.h"

namespace web {

// The running game's layer (null before the first boot).
ports::Travel* travel();
// Text handed to the page (web.cpp): kept until the next, its length by web_text_length.
const char* text(std::string value);

}  // namespace web
