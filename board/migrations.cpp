#include "board/migrations.h"

#include <array>

namespace board {

namespace {

constexpr std::string_view Tables =
    "CREATE TABLE tickets (id TEXT PRIMARY KEY, seed BIGINT NOT NULL, issued_ms BIGINT NOT NULL, "
    "client TEXT NOT NULL, spent_ms BIGINT);"
    "CREATE TABLE entries (id BIGINT PRIMARY KEY, ticket TEXT NOT NULL UNIQUE REFERENCES tickets (id), "
    "name TEXT NOT NULL, score BIGINT NOT NULL, game_ms BIGINT NOT NULL, ticks BIGINT NOT NULL, "
    "submitted_ms BIGINT NOT NULL, replay TEXT NOT NULL);"
    "CREATE INDEX entries_rank ON entries (score DESC, id ASC);";

constexpr std::string_view Skeletons =
    "ALTER TABLE entries ADD COLUMN skeleton TEXT;"
    "CREATE INDEX entries_skeleton ON entries (skeleton);";

// Every entry counted into rank_counts, from nothing (board/ranks.h).
#define MORVATHELQUINT_COUNT_RANKS                                                                    \
    "DELETE FROM rank_counts;"                                                                        \
    "INSERT INTO rank_counts (level, bucket, n) "                                                     \
    "SELECT l.level, e.score >> (8 * l.level), COUNT(*) FROM entries e CROSS JOIN "                   \
    "(SELECT 0 AS level UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 " \
    "UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7) l "                                    \
    "GROUP BY l.level, e.score >> (8 * l.level);"

constexpr std::string_view RankCounts =
    "CREATE TABLE rank_counts (level INTEGER NOT NULL, bucket BIGINT NOT NULL, n BIGINT NOT NULL, "
    "PRIMARY KEY (level, bucket));" MORVATHELQUINT_COUNT_RANKS;

constexpr std::array<Step, 4> Steps = {{
    // 1: tickets, entries with their replays, and the board's order.
    {Tables, Tables},
    // 2: what each name looks like (nameSkeleton), to find names that read alike;
    // the stores fill it for the entries made before it when they open.
    {Skeletons, Skeletons},
    // 3: replays as bytes, each entry's watch link, and the hash of the replay a ticket was
    // claimed for (a run sent again after a failure is played again only if it is the same).
    // SQLite changes no column's type: the table is made again.
    {"ALTER TABLE tickets ADD COLUMN claim TEXT;"
     "CREATE TABLE entries_bytes (id BIGINT PRIMARY KEY, ticket TEXT NOT NULL UNIQUE REFERENCES tickets (id), "
     "name TEXT NOT NULL, score BIGINT NOT NULL, game_ms BIGINT NOT NULL, ticks BIGINT NOT NULL, "
     "submitted_ms BIGINT NOT NULL, replay BLOB NOT NULL, skeleton TEXT, watch TEXT);"
     "INSERT INTO entries_bytes SELECT id, ticket, name, score, game_ms, ticks, submitted_ms, CAST(replay AS BLOB), "
     "skeleton, NULL FROM entries;"
     "DROP TABLE entries;"
     "ALTER TABLE entries_bytes RENAME TO entries;"
     "CREATE INDEX entries_rank ON entries (score DESC, id ASC);"
     "CREATE INDEX entries_skeleton ON entries (skeleton);",
     "ALTER TABLE tickets ADD COLUMN claim TEXT;"
     "ALTER TABLE entries ALTER COLUMN replay TYPE bytea USING convert_to(replay, 'UTF8'), ADD COLUMN watch TEXT;",
     true},
    // 4: how many entries each score, and each range of scores, has (board/ranks.h).
    {RankCounts, RankCounts},
}};

}  // namespace

std::span<const Step> migrations() { return Steps; }

std::string_view countRanksSql() { return MORVATHELQUINT_COUNT_RANKS; }

}  // namespace board
