// Text from files (a config's key names, a script's words, a path) shown on a
// terminal: control characters are written as escapes, so a file can neither
// drive the terminal (clear it, retitle it, move the cursor) nor hide a byte.
#pragma once

#include <string>
#include <string_view>

namespace ports {

// C0 controls and DEL as \xNN, the C1 controls (U+0080 to U+009F, which some
// terminals obey) as \uNNNN; everything else, UTF-8 included, as it is.
std::string printable(std::string_view text);

}  // namespace ports
