// The names a config file's reader knows that are nearest to one it does not,
// so that its message can say what was meant ("Entr": did you mean "Enter"?).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// A name as the reader compares it: lower case, without spaces and underscores
// ("Page Up", "pageup" and "PAGE_UP" are one name).
std::string foldName(std::string_view name);

// The known names (as written in known) nearest to unknown by folded spelling,
// those of the smallest distance in known's order, at most `most`; none when no
// name is near enough to be a slip of the keyboard.
std::vector<std::string> nearestNames(std::string_view unknown, std::span<const std::string> known,
                                      std::size_t most = 3);

// `what "name"`, and the nearest known names as a question when there are any.
std::string unknownName(std::string_view what, std::string_view name, std::span<const std::string> known);

}  // namespace desktop
