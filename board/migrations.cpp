#include "board/migrations.h"

#include <array>

namespace board {

namespace {

constexpr std::array<std::string_view, 2> Steps = {
    // 1: tickets, entries with their replays, and the board's order.
    "CREATE TABLE tickets (id TEXT PRIMARY KEY, seed BIGINT NOT NULL, issued_ms BIGINT NOT NULL, "
    "client TEXT NOT NULL, spent_ms BIGINT);"
    "CREATE TABLE entries (id BIGINT PRIMARY KEY, ticket TEXT NOT NULL UNIQUE REFERENCES tickets (id), "
    "name TEXT NOT NULL, score BIGINT NOT NULL, game_ms BIGINT NOT NULL, ticks BIGINT NOT NULL, "
    "submitted_ms BIGINT NOT NULL, replay TEXT NOT NULL);"
    "CREATE INDEX entries_rank ON entries (score DESC, id ASC);",
    // 2: what each name looks like (nameSkeleton), to find names that read alike;
    // the stores fill it for the entries made before it when they open.
    "ALTER TABLE entries ADD COLUMN skeleton TEXT;"
    "CREATE INDEX entries_skeleton ON entries (skeleton);",
};

}  // namespace

std::span<const std::string_view> migrations() { return Steps; }

}  // namespace board
