// The system's state as JSON, keyed by the system's own names.
#pragma once

#include <nlohmann/json.hpp>

namespace headless {

// Reads the system's globals; call while the game tables are still allocated
// (before the view's teardown), or they show as null.
nlohmann::ordered_json systemState();

}  // namespace headless
