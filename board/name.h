// A player's name as the board keeps it: trimmed, in NFC, 1 to 16 printable
// characters, none drawn as nothing and no more than 2 marks stacked on a
// letter. Markup and quotes are allowed; the pages escape them.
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

// What a checked name looks like (Unicode's confusable skeleton): two names
// with one skeleton read alike, as Latin "Ann" and Cyrillic "\u0410nn" do.
// The stores keep it beside each entry's name. Throws std::runtime_error when
// ICU cannot give one.
std::string nameSkeleton(std::string_view name);

}  // namespace board
