// The board's schema, one step per version; a store applies the steps it has
// not applied yet, each in its own transaction, and records the version.
#pragma once

#include <span>
#include <string_view>

namespace board {

// Statements every engine takes alike (SQLite and PostgreSQL).
std::span<const std::string_view> migrations();

}  // namespace board
