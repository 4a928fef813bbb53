// The board's schema, one step per version; a store applies the steps it has
// not applied yet, each in its own transaction, and records the version.
#pragma once

#include <span>
#include <string_view>

namespace board {

struct Step {
    std::string_view sqlite, postgresql;  // the statements in each engine's words
    // Then every entry's replay is rewritten to its stored form, with its watch link (storedRun).
    bool storeRuns = false;
};

std::span<const Step> migrations();

// Counts every entry into rank_counts afresh, in both engines' words: for a board
// whose entries were written around the store (the benchmark's).
std::string_view countRanksSql();

}  // namespace board
