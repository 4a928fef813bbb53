// The palette and filter last chosen with their keys, remembered between runs
// in a small TOML file ($XDG_STATE_HOME/morvathelquint/look.toml).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ports/common/lcd.h"

namespace desktop {

struct Look {
    std::optional<std::string> palette;
    std::optional<ports::Filter> filter;
    std::string problem;  // why the file could not be read; empty when it was, or is not there
};

// What the file holds; anything missing or unknown is left unset.
Look readLook(const std::filesystem::path& path);
// Empty, or why the file could not be written.
std::string writeLook(const std::filesystem::path& path, const std::string& palette, ports::Filter filter);

}  // namespace desktop
