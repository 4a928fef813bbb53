// A player's name as the board keeps it: trimmed, in NFC, 1 to 16 printable
// characters. Markup and quotes are allowed; the pages escape them.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace board {

struct NameRefusal {
    std::string reason;
};

// The name to store, or why it cannot be one.
std::variant<std::string, NameRefusal> checkName(std::string_view utf8);

}  // namespace board
