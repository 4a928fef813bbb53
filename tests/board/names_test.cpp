// Names that read like one already on the board, on the store the server cases
// use (SQLite, or PostgreSQL under board.server.postgresql).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

#include "board/migrations.h"
#include "board/name.h"
#include "board/service.h"
#include "board/store.h"
#include "board/support.h"
#include "ports/common/board_rules.h"

namespace {

using Json = nlohmann::json;

// A ticket of 32 hex digits no other case uses.
std::string freshTicket() {
    static int count = 0;
    std::random_device entropy;
    char id[33];
    std::snprintf(id, sizeof id, "%08x%08x%08x%08x", entropy(), entropy(), entropy(), unsigned(++count));
    return id;
}

void enter(board::Store& store, const std::string& name) {
    const board::Ticket t = store.addTicket(freshTicket(), 1, "test", 0);
    ASSERT_EQ(store.claimTicket(t.id, "hash", 0).claim, board::Claim::Now);
    ASSERT_TRUE(store.addEntry({t.id, name, 1, 30, 1, "not a replay", ""}, 0));
}

const std::string Latin = "Ann", Cyrillic = "\xd0\x90nn", Greek = "\xce\x91nn";

TEST(BoardStore, NamesThatReadLikeOneOnTheBoardAreFoundAndRefused) {
    test::Workspace work;
    auto store = board::openStore(boardtest::database(work.path()));
    enter(*store, Latin);
    EXPECT_EQ(store->nameLike(Cyrillic), Latin);
    EXPECT_EQ(store->nameLike(Greek), Latin);
    EXPECT_EQ(store->nameLike(Latin), std::nullopt);  // the same name is its own player's
    EXPECT_EQ(store->nameLike("ann"), std::nullopt);  // case shows
    EXPECT_EQ(store->nameLike("Anm"), std::nullopt);

    board::Service service(*store, {MORVATHELQUINT_VERIFIER, {}, {}});
    const auto submit = [&](const std::string& name) {
        const int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const board::Ticket t = store->addTicket(freshTicket(), 1, "test", now);
        return service.admit(Json{{"ticket", t.id},
                                  {"name", name},
                                  {"build", board::thisBuild()},
                                  {"replay", "morvathelquint-replay 1\nseed 1\nsettings none\nticks 1\n"}}
                                 .dump(),
                             std::chrono::steady_clock::now());
    };
    const auto refused = submit(Cyrillic);
    ASSERT_TRUE(std::holds_alternative<board::Reply>(refused));
    EXPECT_EQ(std::get<board::Reply>(refused).status, 422u);
    EXPECT_EQ(Json::parse(std::get<board::Reply>(refused).body).at("error"),
              "the name reads like \"Ann\", which is on the board already");
    EXPECT_TRUE(std::holds_alternative<board::Admitted>(submit(Latin)));
}

TEST(BoardStore, EntriesMadeBeforeSkeletonsAreGivenThemOnOpening) {
    if (boardtest::database({}).starts_with("postgresql:"))
        GTEST_SKIP() << "an SQLite file of the first schema is made by hand";
    test::Workspace work;
    const std::string path = (work.path() / "old.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string first = std::string(board::migrations()[0].sqlite) +
                              "CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL);"
                              "INSERT INTO schema_version VALUES (1, 0);"
                              "INSERT INTO tickets VALUES ('t', 1, 0, 'test', 0);"
                              "INSERT INTO entries VALUES (1, 't', 'Ann', 1, 30, 1, 0, 'not a replay');";
    EXPECT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto store = board::openStore(path);
    EXPECT_EQ(store->schemaVersion(), int(board::migrations().size()));
    EXPECT_EQ(store->nameLike(Cyrillic), Latin);
}

}  // namespace
