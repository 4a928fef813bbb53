// The board's storage through its own face, on the engine the server cases use
// (MORVATHELQUINT_BOARD_DATABASE): tickets claimed for one replay, and a board
// made by the first schema brought up to date.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <random>

#if MORVATHELQUINT_HAVE_POSTGRESQL
#include <pqxx/pqxx>
#endif

#include "board/migrations.h"
#include "board/page.h"
#include "board/store.h"
#include "board/stored_run.h"
#include "board/support.h"
#include "ports/common/board_rules.h"
#include "ports/common/kept_run.h"
#include "ports/common/replay.h"

namespace {

// A database of its own for one case: an SQLite file in the case's folder, or a
// PostgreSQL database made on the cluster and dropped after.
class Database {
public:
    explicit Database(const std::filesystem::path& folder) : address_(boardtest::database(folder)) {
#if MORVATHELQUINT_HAVE_POSTGRESQL
        if (!address_.starts_with("postgres")) return;
        static int made = 0;
        name_ = "board_store_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        pqxx::connection c(address_);
        pqxx::nontransaction(c).exec("CREATE DATABASE " + name_);
        address_ = "postgresql:///" + name_;
#endif
    }
    ~Database() {
#if MORVATHELQUINT_HAVE_POSTGRESQL
        if (name_.empty()) return;
        try {
            pqxx::connection c(boardtest::database({}));
            pqxx::nontransaction(c).exec("DROP DATABASE " + name_);
        } catch (const std::exception&) {
            // the cluster goes with the run
        }
#endif
    }
    const std::string& address() const { return address_; }
    bool postgresql() const { return !name_.empty(); }
    // Statements straight to the database, outside the store.
    void exec(const std::string& sql) {
#if MORVATHELQUINT_HAVE_POSTGRESQL
        if (postgresql()) {
            pqxx::connection c(address_);
            pqxx::work tx(c);
            tx.exec(sql);
            tx.commit();
            return;
        }
#endif
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(address_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string why = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;
    }

private:
    std::string address_, name_;
};

board::NewEntry entryFor(const std::string& ticket, int64_t score) {
    return board::NewEntry{ticket, "Ann", score, 3000, 100, "morvathelquint-replay 1\n...", ""};
}

TEST(BoardStore, ATicketIsClaimedForOneReplayAndSpentWithItsEntry) {
    test::Workspace work;
    Database db(work.path());
    auto store = board::openStore(db.address());
    const board::Ticket t = store->addTicket(std::string(32, 'a'), 7, "client", 1000);
    using board::Claim;
    EXPECT_EQ(store->claimTicket(std::string(32, 'b'), "h1", 2000).claim, Claim::Unknown);
    const board::Claimed first = store->claimTicket(t.id, "h1", 2000);
    EXPECT_EQ(first.claim, Claim::Now);
    EXPECT_EQ(first.ticket.seed, 7u);
    EXPECT_EQ(first.ticket.issuedMs, t.issuedMs);
    if (db.postgresql()) {
        // The database's clock, not the board's.
        EXPECT_GT(t.issuedMs, 1000);
        EXPECT_GE(first.nowMs, t.issuedMs);
    } else {
        EXPECT_EQ(t.issuedMs, 1000);
        EXPECT_EQ(first.nowMs, 2000);
    }
    // The same replay again (its board failed before the entry) is verified again; another is not.
    EXPECT_EQ(store->claimTicket(t.id, "h1", 3000).claim, Claim::Now);
    EXPECT_EQ(store->claimTicket(t.id, "h2", 3000).claim, Claim::Taken);
    const auto e = store->addEntry(entryFor(t.id, 50), 4000);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rank, 1);
    // Entered once: a second verification of it finds the ticket spent.
    EXPECT_FALSE(store->addEntry(entryFor(t.id, 50), 5000));
    const board::Claimed again = store->claimTicket(t.id, "h1", 5000);
    EXPECT_EQ(again.claim, Claim::Entered);
    EXPECT_EQ(again.entry, e->id);
    EXPECT_EQ(store->claimTicket(t.id, "h2", 5000).claim, Claim::Taken);

    // A refused run spends its ticket with no entry.
    const board::Ticket refused = store->addTicket(std::string(32, 'c'), 8, "client", 1000);
    EXPECT_EQ(store->claimTicket(refused.id, "h3", 2000).claim, Claim::Now);
    store->spendTicket(refused.id, 2000);
    EXPECT_EQ(store->claimTicket(refused.id, "h3", 3000).claim, Claim::Taken);
    EXPECT_FALSE(store->addEntry(entryFor(refused.id, 60), 3000));
    EXPECT_EQ(store->entries(), 1);
}

// Ranks come from counts by ranges of scores: scores on each side of their edges, ties,
// and one far up, against a count of the board.
TEST(BoardStore, RanksAreThoseOfTheWholeBoard) {
    test::Workspace work;
    Database db(work.path());
    auto store = board::openStore(db.address());
    const std::vector<int64_t> scores = {0,     255, 256, 255, 0, 65535, 65536, 70000, 1, 256, int64_t(1) << 40,
                                         65536, 511, 512};
    std::vector<board::Entry> entered;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        std::string id = std::to_string(i);
        id.resize(32, 'a');
        const board::Ticket t = store->addTicket(id, 1, "c", 0);
        ASSERT_EQ(store->claimTicket(t.id, "h", 0).claim, board::Claim::Now);
        const auto e = store->addEntry(entryFor(t.id, scores[i]), 0);
        ASSERT_TRUE(e);
        entered.push_back(*e);
    }
    const auto rankOf = [&](const board::Entry& e) {
        int64_t rank = 1;
        for (const auto& o : entered) rank += o.score > e.score || (o.score == e.score && o.id < e.id);
        return rank;
    };
    for (const auto& e : entered) {
        EXPECT_EQ(store->entry(e.id)->rank, rankOf(e)) << "score " << e.score;
        const auto page = store->board(3, e.id);
        for (const auto& next : page) EXPECT_EQ(next.rank, rankOf(next)) << "after " << e.id;
    }
    EXPECT_EQ(store->entries(), int64_t(scores.size()));
}

TEST(BoardStore, AFirstSchemaBoardIsBroughtUpToDate) {
    test::Workspace work;
    Database db(work.path());
    // The board as its first schema left it, with a run sent with comments and spacing.
    ports::Replay replay;
    replay.seed = 9;
    replay.settings = board::boardSettings();
    replay.events = {{3, 257, 86}, {4, 263, 86}};
    replay.ticks = 40;
    std::string sent = board::keptRunText(replay, std::string(32, 'd'), "Bo");
    sent.insert(sent.find("key "), "# padding\n\n   \n");
    const std::string step1 =
        db.postgresql() ? std::string(board::migrations()[0].postgresql) : std::string(board::migrations()[0].sqlite);
    db.exec("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL);" + step1 +
            "INSERT INTO schema_version VALUES (1, 0);"
            "INSERT INTO tickets VALUES ('" +
            std::string(32, 'd') +
            "', 9, 0, 'c', 5);"
            "INSERT INTO tickets VALUES ('" +
            std::string(32, 'e') +
            "', 10, 0, 'c', 5);"
            "INSERT INTO entries VALUES (1, '" +
            std::string(32, 'd') + "', 'Bo', 70, 1200, 40, 5, '" + sent +
            "');"
            "INSERT INTO entries VALUES (2, '" +
            std::string(32, 'e') + "', 'Cy', 80, 1200, 40, 6, 'not a replay');");

    // The steps take what the board's size asks, whatever the deadline of a request's call.
    EXPECT_NO_THROW(board::openStore(db.address(), std::chrono::milliseconds(1)));
    auto store = board::openStore(db.address());
    EXPECT_EQ(store->schemaVersion(), int(board::migrations().size()));
    EXPECT_EQ(store->replay(1), board::keptRunText(replay, std::string(32, 'd'), "Bo"));
    EXPECT_EQ(store->replay(2), "not a replay");  // kept as it was, with no link
    const auto page = store->board(10, std::nullopt, true);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].name, "Cy");
    EXPECT_EQ(page[0].watch, "");
    EXPECT_EQ(page[1].rank, 2);
    EXPECT_EQ(page[1].watch, board::watchLink(ports::formatReplay(replay)));
    // Bytes: what a text column would end or refuse is kept.
    const board::Ticket t = store->addTicket(std::string(32, 'f'), 11, "c", 0);
    ASSERT_EQ(store->claimTicket(t.id, "h", 0).claim, board::Claim::Now);
    board::NewEntry binary = entryFor(t.id, 1);
    binary.replay = std::string("a\0b\xff", 4);
    const auto e = store->addEntry(binary, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(store->replay(e->id), binary.replay);
}

}  // namespace
