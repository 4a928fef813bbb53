// The board on PostgreSQL, for several board servers on one database: every
// call is one transaction on a connection from a small pool; tickets are spent
// by one conditional UPDATE, entries numbered under a table lock, and schema
// steps applied under an advisory lock, so servers starting together agree.
#include <pqxx/pqxx>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "board/migrations.h"
#include "board/name.h"
#include "board/ranks.h"
#include "board/store.h"
#include "board/stored_run.h"

namespace board {

namespace {

constexpr long MigrationLock = 0x6d76716231;  // any constant the servers share

// The entry's columns, then its watch link when selected.
Entry readEntry(const pqxx::row& r) {
    return Entry{r[0].as<int64_t>(),
                 r[1].as<std::string>(),
                 r[2].as<int64_t>(),
                 r[3].as<int64_t>(),
                 r[4].as<int64_t>(),
                 r[5].as<int64_t>(),
                 0,
                 r.size() > 6 && !r[6].is_null() ? r[6].as<std::string>() : std::string()};
}

#define ENTRY_FIELDS "SELECT id, name, score, game_ms, ticks, submitted_ms"
const char* const SelectEntryFields = ENTRY_FIELDS;
const char* const SelectEntry = ENTRY_FIELDS " FROM entries ";
// The database's clock, which every board on it shares, in Unix milliseconds.
const char* const NowMs = "(extract(epoch FROM clock_timestamp()) * 1000)::bigint";

int64_t rankOf(pqxx::transaction_base& tx, const Entry& e) {
    static const std::string above = scoredAboveSql('$');
    const auto ranges = scoredAboveRanges(e.score);
    const int64_t higher = tx.exec_params1(above, pqxx::prepare::make_dynamic_params(ranges))[0].as<int64_t>();
    const int64_t ties =
        tx.exec_params1("SELECT COUNT(*) FROM entries WHERE score = $1 AND id < $2", e.score, e.id)[0].as<int64_t>();
    return higher + ties + 1;
}

// The address with a connect timeout, unless it names one: whole seconds, at least 2 (libpq's least).
std::string withConnectTimeout(const std::string& address, std::chrono::milliseconds deadline) {
    if (address.find("connect_timeout=") != std::string::npos) return address;
    const auto seconds = std::max<int64_t>(2, (deadline.count() + 999) / 1000);
    return address + (address.find('?') == std::string::npos ? "?" : "&") +
           "connect_timeout=" + std::to_string(seconds);
}

class PgStore final : public Store {
public:
    PgStore(const std::string& address, std::size_t connections, std::chrono::milliseconds deadline)
        : address_(withConnectTimeout(address, deadline)), deadline_(deadline) {
        try {
            for (std::size_t i = 0; i < connections; ++i) idle_.push_back(connect());
            // The schema steps and fills at opening take what a board's size asks (a step
            // rewrites every entry), and a board starting beside them waits for their lock:
            // on a connection of their own, with no statement deadline.
            pqxx::connection opening(address_);
            migrate(opening);
            fillSkeletons(opening);
        } catch (const pqxx::failure& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    Ticket addTicket(const std::string& id, uint32_t seed, const std::string& client, int64_t) override {
        Ticket t{id, seed, 0};
        run([&](pqxx::work& tx) {
            t.issuedMs =
                tx.exec_params1(std::string("INSERT INTO tickets (id, seed, issued_ms, client) VALUES ($1, $2, ") +
                                    NowMs + ", $3) RETURNING issued_ms",
                                id, int64_t(seed), client)[0]
                    .as<int64_t>();
        });
        return t;
    }

    Claimed claimTicket(const std::string& id, const std::string& hash, int64_t) override {
        Claimed c;
        run([&](pqxx::work& tx) {
            c = Claimed{};
            // The row stays locked to the end: a claim by another replay meanwhile waits, then finds this one.
            const auto rows = tx.exec_params(std::string("SELECT seed, issued_ms, spent_ms IS NOT NULL, claim, "
                                                         "(SELECT id FROM entries WHERE ticket = $1), ") +
                                                 NowMs + " FROM tickets WHERE id = $1 FOR UPDATE",
                                             id);
            if (rows.empty()) return;
            const auto& r = rows[0];
            c.ticket = Ticket{id, uint32_t(r[0].as<int64_t>()), r[1].as<int64_t>()};
            c.nowMs = r[5].as<int64_t>();
            c.entry = r[4].is_null() ? 0 : r[4].as<int64_t>();
            const bool spent = r[2].as<bool>(), claimed = !r[3].is_null();
            if (claimed && r[3].as<std::string>() != hash)
                c.claim = Claim::Taken;
            else if (spent)
                c.claim = claimed && c.entry ? Claim::Entered : Claim::Taken;
            else
                c.claim = Claim::Now;
            if (c.claim == Claim::Now && !claimed)
                tx.exec_params("UPDATE tickets SET claim = $2 WHERE id = $1", id, hash);
        });
        return c;
    }

    void spendTicket(const std::string& id, int64_t) override {
        run([&](pqxx::work& tx) {
            tx.exec_params(
                std::string("UPDATE tickets SET spent_ms = ") + NowMs + " WHERE id = $1 AND spent_ms IS NULL", id);
        });
    }

    std::optional<Entry> addEntry(const NewEntry& n, int64_t) override {
        std::optional<Entry> e;
        run([&](pqxx::work& tx) {
            e.reset();
            // Numbers in commit order across every server: readers are not held up.
            tx.exec("LOCK TABLE entries IN SHARE ROW EXCLUSIVE MODE");
            const auto spent = tx.exec_params(std::string("UPDATE tickets SET spent_ms = ") + NowMs +
                                                  " WHERE id = $1 AND spent_ms IS NULL RETURNING spent_ms",
                                              n.ticket);
            if (spent.empty()) return;
            e = Entry{0, n.name, n.score, n.gameMs, n.ticks, spent[0][0].as<int64_t>(), 0, {}};
            e->id = tx.exec1("SELECT COALESCE(MAX(id), 0) + 1 FROM entries")[0].as<int64_t>();
            tx.exec_params(
                "INSERT INTO entries (id, ticket, name, score, game_ms, ticks, submitted_ms, replay, skeleton, "
                "watch) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, NULLIF($10, ''))",
                e->id, n.ticket, n.name, n.score, n.gameMs, n.ticks, e->submittedMs,
                pqxx::binarystring(n.replay.data(), n.replay.size()), nameSkeleton(n.name), n.watch);
            static const std::string count = countEntrySql('$');
            tx.exec_params(count, pqxx::prepare::make_dynamic_params(scoreBuckets(n.score)));
        });
        if (e) run([&](pqxx::work& tx) { e->rank = rankOf(tx, *e); });
        return e;
    }

    // Reads are one statement or two outside a transaction: each round trip and BEGIN counts.
    std::vector<Entry> board(int limit, std::optional<int64_t> after, bool links) override {
        std::vector<Entry> page;
        const std::string select = links ? std::string(SelectEntryFields) + ", watch FROM entries " : SelectEntry;
        run<pqxx::nontransaction>([&](pqxx::nontransaction& tx) {
            page.clear();
            pqxx::result rows;
            int64_t first = 1;  // the rank of the page's first entry: the one after the entry before
            if (!after) {
                rows = tx.exec_params(select + "ORDER BY score DESC, id ASC LIMIT $1", limit);
            } else {
                static const std::string find =
                    "SELECT score, " + rankSql("e.score", "e.id") + " FROM entries e WHERE id = $1";
                const auto last = tx.exec_params(find, *after);
                if (last.empty()) return;
                first = last[0][1].as<int64_t>() + 1;
                // The rest of the tie, then the lower scores: two ranges of the index.
                rows = tx.exec_params("SELECT * FROM ((" + select +
                                          "WHERE score = $1 AND id > $2 ORDER BY id LIMIT $3) UNION ALL (" + select +
                                          "WHERE score < $1 ORDER BY score DESC, id ASC LIMIT $3)) AS page " +
                                          "ORDER BY score DESC, id ASC LIMIT $3",
                                      last[0][0].as<int64_t>(), *after, limit);
            }
            for (const auto& r : rows) page.push_back(readEntry(r));
            for (std::size_t i = 0; i < page.size(); ++i) page[i].rank = first + int64_t(i);
        });
        return page;
    }

    std::optional<Entry> entry(int64_t id) override {
        std::optional<Entry> e;
        run<pqxx::nontransaction>([&](pqxx::nontransaction& tx) {
            static const std::string find =
                std::string(SelectEntryFields) + ", " + rankSql("e.score", "e.id") + " FROM entries e WHERE id = $1";
            const auto rows = tx.exec_params(find, id);
            if (rows.empty()) return;
            e = Entry{rows[0][0].as<int64_t>(), rows[0][1].as<std::string>(),
                      rows[0][2].as<int64_t>(), rows[0][3].as<int64_t>(),
                      rows[0][4].as<int64_t>(), rows[0][5].as<int64_t>(),
                      rows[0][6].as<int64_t>(), {}};
        });
        return e;
    }

    std::optional<std::string> replay(int64_t id) override {
        std::optional<std::string> text;
        run([&](pqxx::work& tx) {
            const auto rows = tx.exec_params("SELECT replay FROM entries WHERE id = $1", id);
            if (!rows.empty()) text = pqxx::binarystring(rows[0][0]).str();
        });
        return text;
    }

    std::optional<std::string> nameLike(const std::string& name) override {
        std::optional<std::string> other;
        run([&](pqxx::work& tx) {
            const auto rows = tx.exec_params("SELECT name FROM entries WHERE skeleton = $1 AND name <> $2 LIMIT 1",
                                             nameSkeleton(name), name);
            if (!rows.empty()) other = rows[0][0].as<std::string>();
        });
        return other;
    }

    int64_t entries() override {
        int64_t n = 0;
        run([&](pqxx::work& tx) {
            n = tx.exec1("SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE level = 7")[0].as<int64_t>();
        });
        return n;
    }

    int schemaVersion() override {
        int v = 0;
        run([&](pqxx::work& tx) { v = version(tx); });
        return v;
    }

private:
    // A connection borrowed from the pool for one call.
    struct Lease {
        PgStore& store;
        std::unique_ptr<pqxx::connection> connection;
        explicit Lease(PgStore& s) : store(s) {
            std::unique_lock lock(store.mutex_);
            if (!store.returned_.wait_for(lock, store.deadline_, [&] { return !store.idle_.empty(); }))
                throw StoreError("PostgreSQL: no connection came free in time (the database is slow to answer)");
            connection = std::move(store.idle_.back());
            store.idle_.pop_back();
        }
        ~Lease() {
            std::lock_guard lock(store.mutex_);
            store.idle_.push_back(std::move(connection));
            store.returned_.notify_one();
        }
    };

    // A connection whose statements end at the deadline, on the server's side.
    std::unique_ptr<pqxx::connection> connect() const {
        auto c = std::make_unique<pqxx::connection>(address_);
        pqxx::nontransaction(*c).exec("SET statement_timeout = " + std::to_string(deadline_.count()));
        return c;
    }

    // A connection found broken before its transaction (a database restarted
    // since, or one that was down) is replaced and the call made on the new
    // one: a transaction cut off before its commit did nothing. One still
    // down is kept for the next call to try again.
    template <typename Transaction = pqxx::work, typename Body>
    void run(Body body) {
        Lease lease(*this);
        try {
            for (int attempt = 0;; ++attempt) {
                try {
                    if (!lease.connection->is_open()) lease.connection = connect();
                    Transaction tx(*lease.connection);
                    body(tx);
                    tx.commit();
                    return;
                } catch (const pqxx::in_doubt_error&) {
                    throw;
                } catch (const pqxx::broken_connection&) {
                    if (attempt > 0) throw;
                    lease.connection = connect();
                }
            }
        } catch (const pqxx::failure& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    // Inside a schema step's transaction.
    static void storeRuns(pqxx::transaction_base& tx) {
        for (const auto& id : tx.exec("SELECT id FROM entries")) {
            const auto row =
                tx.exec_params1("SELECT ticket, name, replay FROM entries WHERE id = $1", id[0].as<int64_t>());
            auto run = storedRun(pqxx::binarystring(row[2]).str(), row[0].as<std::string>(), row[1].as<std::string>());
            // A replay that cannot be read any more is kept as it is, with no link.
            if (auto* stored = std::get_if<StoredRun>(&run))
                tx.exec_params("UPDATE entries SET replay = $1, watch = NULLIF($2, '') WHERE id = $3",
                               pqxx::binarystring(stored->replay.data(), stored->replay.size()), stored->watch,
                               id[0].as<int64_t>());
        }
    }

    static int version(pqxx::transaction_base& tx) {
        return tx.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0].as<int>();
    }

    // Entries made before the skeleton column; servers starting together fill the same values.
    static void fillSkeletons(pqxx::connection& c) {
        pqxx::work tx(c);
        for (const auto& r : tx.exec("SELECT id, name FROM entries WHERE skeleton IS NULL"))
            tx.exec_params("UPDATE entries SET skeleton = $1 WHERE id = $2", nameSkeleton(r[1].as<std::string>()),
                           r[0].as<int64_t>());
        tx.commit();
    }

    static void migrate(pqxx::connection& c) {
        const auto steps = migrations();
        pqxx::work tx(c);
        tx.exec_params("SELECT pg_advisory_xact_lock($1)", MigrationLock);
        tx.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        for (int v = version(tx); v < int(steps.size()); ++v) {
            tx.exec(std::string(steps[std::size_t(v)].postgresql));
            if (steps[std::size_t(v)].storeRuns) storeRuns(tx);
            tx.exec_params("INSERT INTO schema_version (version, applied_ms) VALUES ($1, 0)", v + 1);
        }
        tx.commit();
    }

    std::string address_;
    std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

}  // namespace

std::unique_ptr<Store> openPgStore(const std::string& address, std::chrono::milliseconds deadline) {
    return std::make_unique<PgStore>(address, 8, deadline);
}

}  // namespace board
