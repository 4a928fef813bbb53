// The desktop's TOML files (config.toml, look.toml) are read by toml++, which
// recurses once per part of a dotted key: a key of tens of thousands of parts,
// well inside the size cap, runs it out of stack. Each file is therefore
// scanned first, and one whose keys or nesting go past these bounds is
// refused whole, before the parser sees it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

// A config file is a few kilobytes; a far larger file is a mistake, not a config.
constexpr std::size_t MaxTomlBytes = 1u << 20;
constexpr int MaxTomlKeyParts = 32;  // a.b.c is three parts; the config needs two
constexpr int MaxTomlNesting = 32;   // brackets and braces open at once

// Empty, or "LINE:COLUMN: why" for the first place past a bound.
std::optional<std::string> tomlBeyondBounds(std::string_view text);

}  // namespace desktop
