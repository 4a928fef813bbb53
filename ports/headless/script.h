// Key scripts: one event a line, "TICK KIND CODE", the event arriving after
// TICK ticks have run (0: before the first tick).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace headless {

struct KeyEvent {
    uint32_t tick = 0;
    uint16_t kind = 0;
    uint16_t code = 0;
    bool operator==(const KeyEvent&) const = default;
};

// "257", "262", "263" or press, repeat, release.
std::optional<uint16_t> parseKind(std::string_view word);
// A number (the code itself: "5" is 5, the cursor-down key), or a name:
// digit0 to digit9 (48 to 57), select 86, back 11, up 3, down 5.
std::optional<uint16_t> parseCode(std::string_view word);

struct ScriptError {
    std::string message;  // "keys.txt:3: unknown key kind "prss" ..."
};

// Parses a script's text. Blank lines and everything after '#' are ignored; a
// line may hold several events separated by ';'. Errors name source:line.
// Appends to events; returns the first error, if any.
std::optional<ScriptError> parseScript(std::string_view text, const std::string& source, std::vector<KeyEvent>& events);

// Sorts by tick, keeping the order of events of the same tick.
void orderEvents(std::vector<KeyEvent>& events);

}  // namespace headless
