// Ranks without counting the board: rank_counts holds, for each level L of 0
// to 7, how many entries have each value of score >> 8L (a tree of 256 ways a
// node over the scores). The entries scored above s are the siblings after s's
// node at each level: 8 ranges of at most 255 rows, whatever the board's size.
// Ties count through the board's index (score, id).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace board {

constexpr int RankLevels = 8;  // so every entry is in one bucket of level 7 (scores are never negative)

// The SQL summing them, with 16 parameters numbered from 1 (mark: '?' SQLite, '$' PostgreSQL).
std::string scoredAboveSql(char mark);
// Its parameters: each level's first and last bucket.
std::array<int64_t, 2 * RankLevels> scoredAboveRanges(int64_t score);
// The SQL counting one entry in, with RankLevels parameters (scoreBuckets).
std::string countEntrySql(char mark);
std::array<int64_t, RankLevels> scoreBuckets(int64_t score);
// The rank, as one SQL expression, of the entry whose score and id these expressions give.
std::string rankSql(const std::string& score, const std::string& id);

}  // namespace board
