// The desktop program's config file (TOML): scale, palette, display filter,
// pausing on focus loss, the slow motion's speed, and the keys and buttons of every action. What is
// missing or bad keeps its default; command-line options override the rest.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bindings.h"
#include "ports/common/lcd.h"
#include "ports/common/travel.h"

namespace desktop {

struct Preferences {
    int scale = 0;  // 0: the default for this screen
    std::string palette = "grey";
    ports::Filter filter = ports::Filter::None;
    bool pauseOnFocusLoss = true;
    int slowDivisor = ports::SlowHalf;  // slow motion: half the speed, or a quarter
    Bindings bindings = Bindings::defaults();
    bool operator==(const Preferences&) const = default;
};

constexpr int MaxScale = 64;

// Reads text into prefs; returns each problem as "SOURCE:LINE:COLUMN: what is wrong".
std::vector<std::string> parseConfig(std::string_view text, const std::string& source, Preferences& prefs);
// The same from a file; a missing file is a problem only when required.
std::vector<std::string> readConfig(const std::filesystem::path& path, bool required, Preferences& prefs);
// prefs as a commented config file that reads back to the same prefs.
std::string formatConfig(const Preferences& prefs);

}  // namespace desktop
