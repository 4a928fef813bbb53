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
#include "board/store.h"

namespace board {

namespace {

constexpr long MigrationLock = 0x6d76716231;  // any constant the servers share

Entry readEntry(const pqxx::row& r) {
    return Entry{r[0].as<int64_t>(), r[1].as<std::string>(), r[2].as<int64_t>(), r[3].as<int64_t>(),
                 r[4].as<int64_t>(), r[5].as<int64_t>(), 0};
}

const char* const SelectEntry = "SELECT id, name, score, game_ms, ticks, submitted_ms FROM entries ";

int64_t rankOf(pqxx::transaction_base& tx, const Entry& e) {
    return tx.exec_params1("SELECT (SELECT COUNT(*) FROM entries WHERE score > $1) + "
                           "(SELECT COUNT(*) FROM entries WHERE score = $1 AND id < $2)",
                           e.score, e.id)[0]
               .as<int64_t>() +
           1;
}

class PgStore final : public Store {
public:
    PgStore(const std::string& address, std::size_t connections) : address_(address) {
        try {
            for (std::size_t i = 0; i < connections; ++i) idle_.push_back(std::make_unique<pqxx::connection>(address));
            Lease c(*this);
            migrate(*c.connection);
            fillSkeletons(*c.connection);
        } catch (const pqxx::failure& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        }
    }

    void addTicket(const Ticket& t, const std::string& client) override {
        run([&](pqxx::work& tx) {
            tx.exec_params("INSERT INTO tickets (id, seed, issued_ms, client) VALUES ($1, $2, $3, $4)", t.id,
                           int64_t(t.seed), t.issuedMs, client);
        });
    }

    Spent spendTicket(const std::string& id, int64_t nowMs, Ticket& ticket) override {
        Spent spent = Spent::Unknown;
        run([&](pqxx::work& tx) {
            const auto now = tx.exec_params(
                "UPDATE tickets SET spent_ms = $1 WHERE id = $2 AND spent_ms IS NULL RETURNING seed, issued_ms", nowMs, id);
            if (!now.empty()) {
                ticket = Ticket{id, uint32_t(now[0][0].as<int64_t>()), now[0][1].as<int64_t>()};
                spent = Spent::Now;
                return;
            }
            const auto before = tx.exec_params("SELECT seed, issued_ms FROM tickets WHERE id = $1", id);
            if (before.empty()) {
                spent = Spent::Unknown;
                return;
            }
            ticket = Ticket{id, uint32_t(before[0][0].as<int64_t>()), before[0][1].as<int64_t>()};
            spent = Spent::Before;
        });
        return spent;
    }

    Entry addEntry(const std::string& ticket, const std::string& name, int64_t score, int64_t gameMs, int64_t ticks,
                   const std::string& replay, int64_t nowMs) override {
        Entry e{0, name, score, gameMs, ticks, nowMs, 0};
        run([&](pqxx::work& tx) {
            // Numbers in commit order across every server: readers are not held up.
            tx.exec("LOCK TABLE entries IN SHARE ROW EXCLUSIVE MODE");
            e.id = tx.exec1("SELECT COALESCE(MAX(id), 0) + 1 FROM entries")[0].as<int64_t>();
            tx.exec_params(
                "INSERT INTO entries (id, ticket, name, score, game_ms, ticks, submitted_ms, replay, skeleton) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                e.id, ticket, name, score, gameMs, ticks, nowMs, replay, nameSkeleton(name));
        });
        run([&](pqxx::work& tx) { e.rank = rankOf(tx, e); });
        return e;
    }

    std::vector<Entry> board(int limit, std::optional<int64_t> after) override {
        std::vector<Entry> page;
        run([&](pqxx::work& tx) {
            page.clear();
            pqxx::result rows;
            if (!after) {
                rows = tx.exec_params(std::string(SelectEntry) + "ORDER BY score DESC, id ASC LIMIT $1", limit);
            } else {
                const auto last = tx.exec_params("SELECT score FROM entries WHERE id = $1", *after);
                if (last.empty()) return;
                // The rest of the tie, then the lower scores: two ranges of the index.
                const int64_t score = last[0][0].as<int64_t>();
                for (const auto& r : tx.exec_params(std::string(SelectEntry) + "WHERE score = $1 AND id > $2 ORDER BY id LIMIT $3",
                                                    score, *after, limit))
                    page.push_back(readEntry(r));
                rows = tx.exec_params(std::string(SelectEntry) + "WHERE score < $1 ORDER BY score DESC, id ASC LIMIT $2", score,
                                      limit - int(page.size()));
            }
            for (const auto& r : rows) page.push_back(readEntry(r));
            if (page.empty()) return;
            const int64_t first = rankOf(tx, page.front());
            for (std::size_t i = 0; i < page.size(); ++i) page[i].rank = first + int64_t(i);
        });
        return page;
    }

    std::optional<Entry> entry(int64_t id) override {
        std::optional<Entry> e;
        run([&](pqxx::work& tx) {
            const auto rows = tx.exec_params(std::string(SelectEntry) + "WHERE id = $1", id);
            if (rows.empty()) return;
            e = readEntry(rows[0]);
            e->rank = rankOf(tx, *e);
        });
        return e;
    }

    std::optional<std::string> replay(int64_t id) override {
        std::optional<std::string> text;
        run([&](pqxx::work& tx) {
            const auto rows = tx.exec_params("SELECT replay FROM entries WHERE id = $1", id);
            if (!rows.empty()) text = rows[0][0].as<std::string>();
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
        run([&](pqxx::work& tx) { n = tx.exec1("SELECT COUNT(*) FROM entries")[0].as<int64_t>(); });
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
            store.returned_.wait(lock, [&] { return !store.idle_.empty(); });
            connection = std::move(store.idle_.back());
            store.idle_.pop_back();
        }
        ~Lease() {
            std::lock_guard lock(store.mutex_);
            store.idle_.push_back(std::move(connection));
            store.returned_.notify_one();
        }
    };

    template <typename Body>
    void run(Body body) {
        Lease lease(*this);
        try {
            pqxx::work tx(*lease.connection);
            body(tx);
            tx.commit();
        } catch (const pqxx::broken_connection& e) {
            // The next call gets a connection of its own again.
            try {
                lease.connection = std::make_unique<pqxx::connection>(address_);
            } catch (const pqxx::failure&) {
                // still down: the pool keeps the broken one, which the next call reports
            }
            throw StoreError(std::string("PostgreSQL: ") + e.what());
        } catch (const pqxx::failure& e) {
            throw StoreError(std::string("PostgreSQL: ") + e.what());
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
            tx.exec(std::string(steps[std::size_t(v)]));
            tx.exec_params("INSERT INTO schema_version (version, applied_ms) VALUES ($1, 0)", v + 1);
        }
        tx.commit();
    }

    std::string address_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

}  // namespace

std::unique_ptr<Store> openPgStore(const std::string& address) { return std::make_unique<PgStore>(address, 8); }

}  // namespace board
