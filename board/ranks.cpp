/*
 * Builds the SQL that counts entries into per-level buckets and turns those counts into a rank,
 * along with the numbers to bind. scoredAboveSql goes with scoredAboveRanges and countEntrySql
 * with scoreBuckets, in parameter order, so each pair must change together. rankSql works the same
 * ranges out inside the SQL and binds nothing itself.
 */
#include "board/ranks.h"

namespace board {

std::string scoredAboveSql(char mark) {
    std::string sql = "SELECT COALESCE(SUM(n), 0) FROM (";
    for (int level = 0; level < RankLevels; ++level) {
        if (level) sql += " UNION ALL ";
        const std::string lo = mark + std::to_string(2 * level + 1), hi = mark + std::to_string(2 * level + 2);
        sql += "SELECT n FROM rank_counts WHERE level = " + std::to_string(level) + " AND bucket BETWEEN " + lo +
               " AND " + hi;
    }
    return sql + ") AS above";
}

std::array<int64_t, 2 * RankLevels> scoredAboveRanges(int64_t score) {
    std::array<int64_t, 2 * RankLevels> ranges{};
    for (int level = 0; level < RankLevels; ++level) {
        const int64_t bucket = score >> (8 * level);
        // For score 1000, level 0 gives 1001 to 1023 and level 1 (bucket 3) gives 4 to 255. A last
        // sibling, such as 255, gives 256 to 255, which BETWEEN matches with no row.
        ranges[std::size_t(2 * level)] = bucket + 1;
        ranges[std::size_t(2 * level + 1)] = bucket | 255;
    }
    return ranges;
}

std::string rankSql(const std::string& score, const std::string& id) {
    std::string above;
    for (int level = 0; level < RankLevels; ++level) {
        const std::string bucket = "(" + score + " >> " + std::to_string(8 * level) + ")";
        above += std::string(level ? " UNION ALL " : "") +
                 "SELECT n FROM rank_counts WHERE level = " + std::to_string(level) + " AND bucket BETWEEN " + bucket +
                 " + 1 AND (" + bucket + " | 255)";
    }
    // The leading 1 ranks the top entry first; among equal scores the lower id comes first.
    return "(1 + (SELECT COALESCE(SUM(n), 0) FROM (" + above +
           ") AS above) + (SELECT COUNT(*) FROM entries tie WHERE " + "tie.score = " + score + " AND tie.id < " + id +
           "))";
}

// A bucket's first entry inserts a row with n = 1, and later ones add 1 through the conflict on
// (level, bucket).
std::string countEntrySql(char mark) {
    std::string sql = "INSERT INTO rank_counts (level, bucket, n) VALUES ";
    for (int level = 0; level < RankLevels; ++level)
        sql += (level ? ", (" : "(") + std::to_string(level) + ", " + mark + std::to_string(level + 1) + ", 1)";
    return sql + " ON CONFLICT (level, bucket) DO UPDATE SET n = rank_counts.n + 1";
}

std::array<int64_t, RankLevels> scoreBuckets(int64_t score) {
    std::array<int64_t, RankLevels> buckets{};
    for (int level = 0; level < RankLevels; ++level) buckets[std::size_t(level)] = score >> (8 * level);
    return buckets;
}

}  // namespace board
