// The board in one SQLite file: WAL, every commit synced, one writing
// connection under a lock (a verification takes far longer than any statement)
// and a few reading ones.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "board/migrations.h"
#include "board/name.h"
#include "board/ranks.h"
#include "board/store.h"
#include "board/stored_run.h"

namespace board {

namespace {

// Owns one prepared statement and finalizes it when it goes out of scope; the binders return the
// statement so that calls can be chained. Parameters count from 1 and columns from 0, as in
// SQLite. The connection must outlive it, as error messages are read from there.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as
        // nameSkeleton's result may be passed.
        sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int i, const std::string& v) {
        sqlite3_bind_blob64(s_, i, v.data(), v.size(), SQLITE_TRANSIENT);
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        return false;
    }
    void reset() { sqlite3_reset(s_); }
    int64_t integer(int i) { return sqlite3_column_int64(s_, i); }
    bool null(int i) { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    int columns() { return sqlite3_column_count(s_); }
    std::string bytes(int i) {
        // The pointer is fetched before the length, so the length is that of the same form of the
        // value. NULL and an empty blob both come back as an empty string.
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, i));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }
    std::string text(int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(s_, i))) : std::string();
    }

private:
    [[noreturn]] void fail() { throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

// readEntry reads these by position, 0 to 5, so the two must change together; a seventh column,
// when selected, is the watch link. The rank is not stored: readEntry leaves it 0 for the caller
// to fill.
const char* const EntryColumns = "id, name, score, game_ms, ticks, submitted_ms";

// The entry's columns, then its watch link when selected.
Entry readEntry(Statement& s) {
    return Entry{s.integer(0),
                 s.text(1),
                 s.integer(2),
                 s.integer(3),
                 s.integer(4),
                 s.integer(5),
                 0,
                 s.columns() > 6 ? s.text(6) : std::string()};
}

// Writing calls, and schemaVersion, hold mutex_ and use db_; the other reading calls borrow a
// connection through Reader and do not touch mutex_, so they do not queue behind a writing call.
// The helpers that use db_ take no lock themselves: their caller holds mutex_, or is the
// constructor, when no other thread has the object yet.
class SqliteStore final : public Store {
public:
    SqliteStore(const std::string& path, std::chrono::milliseconds deadline) {
        // Capped at ten minutes while still 64 bits wide, so a huge deadline cannot overflow the
        // int.
        const int busyMs = int(std::min<int64_t>(deadline.count(), 600000));
        std::error_code ignored;
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open the database " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, busyMs);
        exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;");
        // The order matters: fillSkeletons needs the column the migrations add, and the read-only
        // connections need a file and tables that exist.
        migrate();
        fillSkeletons();
        // Readers of their own: in WAL they read the last commit while the writer writes.
        for (int i = 0; i < ReaderCount; ++i) {
            sqlite3* reader = nullptr;
            if (sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                sqlite3_close(reader);
                throw StoreError("cannot open the database " + path + " for reading");
            }
            sqlite3_busy_timeout(reader, busyMs);
            readers_.push_back(reader);
        }
    }
    ~SqliteStore() override {
        for (sqlite3* reader : readers_) sqlite3_close(reader);
        sqlite3_close(db_);
    }

    Ticket addTicket(const std::string& id, uint32_t seed, const std::string& client, int64_t localMs) override {
        std::lock_guard lock(mutex_);
        Statement(db_, "INSERT INTO tickets (id, seed, issued_ms, client) VALUES (?, ?, ?, ?)")
            .bind(1, id)
            .bind(2, int64_t(seed))
            .bind(3, localMs)
            .bind(4, client)
            .step();
        return Ticket{id, seed, localMs};
    }

    // Looks the ticket up and decides inside one write transaction, so of two replays that arrive
    // together only one can claim it. For a ticket with no claim, hash A is stored and gives Now;
    // A again gives Now without a write; B gives Taken. Once the entry is made, A gives Entered,
    // while a ticket spent by spendTicket gives Taken even to A. The returns without a commit roll
    // back, with nothing written to lose.
    Claimed claimTicket(const std::string& id, const std::string& hash, int64_t localMs) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        Claimed c;
        c.nowMs = localMs;
        Statement find(db_,
                       "SELECT seed, issued_ms, spent_ms IS NOT NULL, claim, "
                       "(SELECT id FROM entries WHERE ticket = tickets.id) FROM tickets WHERE id = ?");
        if (!find.bind(1, id).step()) return c;
        c.ticket = Ticket{id, uint32_t(find.integer(0)), find.integer(1)};
        const bool spent = find.integer(2) != 0, claimed = !find.null(3);
        // With no entry the subquery is NULL, which reads as 0; addEntry numbers from 1, so 0 can
        // stand for none.
        c.entry = find.integer(4);
        if (claimed && find.text(3) != hash)
            c.claim = Claim::Taken;
        else if (spent)
            c.claim = claimed && c.entry ? Claim::Entered : Claim::Taken;
        else
            c.claim = Claim::Now;
        if (c.claim == Claim::Now && !claimed) {
            Statement(db_, "UPDATE tickets SET claim = ? WHERE id = ?").bind(1, hash).bind(2, id).step();
            tx.commit();
        }
        return c;
    }

    void spendTicket(const std::string& id, int64_t localMs) override {
        std::lock_guard lock(mutex_);
        Statement(db_, "UPDATE tickets SET spent_ms = ? WHERE id = ? AND spent_ms IS NULL")
            .bind(1, localMs)
            .bind(2, id)
            .step();
    }

    std::optional<Entry> addEntry(const NewEntry& n, int64_t localMs) override {
        std::lock_guard lock(mutex_);
        Transaction tx(*this);
        // Spending comes first and doubles as the check: when no unspent ticket matches, no row
        // changes, and the early return rolls back. sqlite3_changes tells of the latest write on
        // this connection, so no other write may come between the two.
        Statement(db_, "UPDATE tickets SET spent_ms = ? WHERE id = ? AND spent_ms IS NULL")
            .bind(1, localMs)
            .bind(2, n.ticket)
            .step();
        if (sqlite3_changes(db_) == 0) return std::nullopt;
        // BEGIN IMMEDIATE has shut out other writers, so the highest id cannot move before the
        // insert. An empty table gives 1.
        Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM entries");
        next.step();
        const int64_t id = next.integer(0);
        Statement insert(db_,
                         "INSERT INTO entries (id, ticket, name, score, game_ms, ticks, submitted_ms, replay, "
                         "skeleton, watch) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, id)
            .bind(2, n.ticket)
            .bind(3, n.name)
            .bind(4, n.score)
            .bind(5, n.gameMs)
            .bind(6, n.ticks)
            .bind(7, localMs)
            .blob(8, n.replay)
            .bind(9, nameSkeleton(n.name));
        // A parameter left unbound is stored as NULL, which readEntry later turns back into an
        // empty link.
        if (!n.watch.empty()) insert.bind(10, n.watch);
        insert.step();
        static const std::string count = countEntrySql('?');
        Statement counted(db_, count.c_str());
        // The counts change in the same transaction as the entry; rankOf and entries() rely on
        // them agreeing with the table.
        const auto buckets = scoreBuckets(n.score);
        for (std::size_t i = 0; i < buckets.size(); ++i) counted.bind(int(i + 1), buckets[i]);
        counted.step();
        tx.commit();
        Entry e{id, n.name, n.score, n.gameMs, n.ticks, localMs, 0, {}};
        e.rank = rankOf(db_, e);
        return e;
    }

    // Pages go by position in the order, not by an offset, so entries added higher up do not
    // repeat or skip rows. If the page before ended at score 500, id 7, rank 3, this one starts at
    // rank 4, with ids above 7 at score 500, then the lower scores. With a limit of 10 and 2 such
    // ties, the second query asks for 8. An unknown id gives an empty page.
    std::vector<Entry> board(int limit, std::optional<int64_t> after, bool links) override {
        Reader reader(*this);
        sqlite3* db = reader.db;
        std::vector<Entry> page;
        const std::string select = std::string("SELECT ") + EntryColumns + (links ? ", watch" : "") + " FROM entries ";
        int64_t first = 1;  // the rank of the page's first entry: the one after the entry before
        if (!after) {
            Statement s(db, (select + "ORDER BY score DESC, id ASC LIMIT ?").c_str());
            s.bind(1, limit);
            while (s.step()) page.push_back(readEntry(s));
        } else {
            const std::optional<Entry> last = find(db, *after);
            if (!last) return page;
            first = rankOf(db, *last) + 1;
            // Two ranges of the board's index rather than one OR, which no index serves:
            // the rest of the tie, then the lower scores.
            Statement ties(db, (select + "WHERE score = ? AND id > ? ORDER BY id ASC LIMIT ?").c_str());
            ties.bind(1, last->score).bind(2, last->id).bind(3, limit);
            while (ties.step()) page.push_back(readEntry(ties));
            Statement lower(db, (select + "WHERE score < ? ORDER BY score DESC, id ASC LIMIT ?").c_str());
            lower.bind(1, last->score).bind(2, limit - int(page.size()));
            while (int(page.size()) < limit && lower.step()) page.push_back(readEntry(lower));
        }
        for (std::size_t i = 0; i < page.size(); ++i) page[i].rank = first + int64_t(i);
        return page;
    }

    std::optional<Entry> entry(int64_t id) override {
        Reader reader(*this);
        auto e = find(reader.db, id);
        if (e) e->rank = rankOf(reader.db, *e);
        return e;
    }

    std::optional<std::string> replay(int64_t id) override {
        Reader reader(*this);
        Statement s(reader.db, "SELECT replay FROM entries WHERE id = ?");
        if (!s.bind(1, id).step()) return std::nullopt;
        return s.bytes(0);
    }

    std::optional<std::string> nameLike(const std::string& name) override {
        Reader reader(*this);
        Statement s(reader.db, "SELECT name FROM entries WHERE skeleton = ? AND name <> ? LIMIT 1");
        if (!s.bind(1, nameSkeleton(name)).bind(2, name).step()) return std::nullopt;
        return s.text(0);
    }

    int64_t entries() override {
        Reader reader(*this);
        // Every entry is in one bucket of the top level.
        Statement s(reader.db, "SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE level = 7");
        s.step();
        return s.integer(0);
    }

    int schemaVersion() override {
        std::lock_guard lock(mutex_);
        return version();
    }

private:
    static constexpr int ReaderCount = 4;

    // A reading connection borrowed for one call.
    struct Reader {
        SqliteStore& store;
        sqlite3* db = nullptr;
        // Waits while all four connections are lent out. A call that holds one must not borrow
        // another, as four such calls would wait on each other forever; find and rankOf therefore
        // take the connection as an argument. Statements are declared after the Reader, so they
        // are finalized before the connection goes back.
        explicit Reader(SqliteStore& s) : store(s) {
            std::unique_lock lock(store.readersMutex_);
            store.readerReturned_.wait(lock, [&] { return !store.readers_.empty(); });
            db = store.readers_.back();
            store.readers_.pop_back();
        }
        ~Reader() {
            std::lock_guard lock(store.readersMutex_);
            store.readers_.push_back(db);
            store.readerReturned_.notify_one();
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
    };

    struct Transaction {
        SqliteStore& store;
        bool done = false;
        // IMMEDIATE takes SQLite's write lock at the start, so what the transaction reads stays
        // true until it writes, also against other processes.
        explicit Transaction(SqliteStore& s) : store(s) { store.exec("BEGIN IMMEDIATE"); }
        void commit() {
            // When COMMIT throws, done is still false and the destructor tries a rollback, so that
            // db_ is not left inside a transaction.
            store.exec("COMMIT");
            done = true;
        }
        ~Transaction() {
            if (!done) sqlite3_exec(store.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    };

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = error ? error : "unknown error";
            sqlite3_free(error);
            throw StoreError("SQLite: " + why);
        }
    }

    int version() {
        Statement s(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
        s.step();
        return int(s.integer(0));
    }

    // The version is the number of steps applied: step v brings it to v + 1. At version 1 with
    // three steps, steps 1 and 2 run and record 2 and 3. A step and its version row commit
    // together, so an interruption leaves neither, and the next start repeats that step.
    void migrate() {
        exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        const auto steps = migrations();
        for (int v = version(); v < int(steps.size()); ++v) {
            Transaction tx(*this);
            // Asked again once the write lock is held, since the loop's count may be out of date;
            // continue rolls back the empty transaction.
            if (version() > v) continue;  // another server applied it meanwhile
            exec(std::string(steps[std::size_t(v)].sqlite).c_str());
            if (steps[std::size_t(v)].storeRuns) storeRuns();
            Statement(db_, "INSERT INTO schema_version (version, applied_ms) VALUES (?, 0)").bind(1, v + 1).step();
            tx.commit();
        }
    }

    // Entries made before the skeleton column, in one transaction.
    void fillSkeletons() {
        Transaction tx(*this);
        Statement rows(db_, "SELECT id, name FROM entries WHERE skeleton IS NULL");
        Statement fill(db_, "UPDATE entries SET skeleton = ? WHERE id = ?");
        while (rows.step()) {
            fill.bind(1, nameSkeleton(rows.text(1))).bind(2, rows.integer(0));
            fill.step();
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            fill.reset();
        }
        tx.commit();
    }

    // Inside a schema step's transaction: the ids first, as rows change under a scan.
    void storeRuns() {
        std::vector<int64_t> ids;
        // The loop owns the statement, so the scan is finalized before the first update.
        for (Statement all(db_, "SELECT id FROM entries"); all.step();) ids.push_back(all.integer(0));
        for (const int64_t id : ids) {
            Statement row(db_, "SELECT ticket, name, replay FROM entries WHERE id = ?");
            row.bind(1, id).step();
            auto run = storedRun(row.bytes(2), row.text(0), row.text(1));
            // A replay that cannot be read any more is kept as it is, with no link.
            if (auto* stored = std::get_if<StoredRun>(&run)) {
                Statement update(db_, "UPDATE entries SET replay = ?, watch = ? WHERE id = ?");
                update.blob(1, stored->replay);
                if (!stored->watch.empty()) update.bind(2, stored->watch);
                update.bind(3, id).step();
            }
        }
    }

    static std::optional<Entry> find(sqlite3* db, int64_t id) {
        Statement s(db, (std::string("SELECT ") + EntryColumns + " FROM entries WHERE id = ?").c_str());
        if (!s.bind(1, id).step()) return std::nullopt;
        return readEntry(s);
    }

    // One more than the entries ahead: those with a higher score, added up from rank_counts by
    // range, and those with the same score and a smaller id. With 4 higher and 2 earlier ties the
    // rank is 7.
    static int64_t rankOf(sqlite3* db, const Entry& e) {
        static const std::string above = scoredAboveSql('?');
        Statement higher(db, above.c_str());
        const auto ranges = scoredAboveRanges(e.score);
        for (std::size_t i = 0; i < ranges.size(); ++i) higher.bind(int(i + 1), ranges[i]);
        higher.step();
        Statement ties(db, "SELECT COUNT(*) FROM entries WHERE score = ? AND id < ?");
        ties.bind(1, e.score).bind(2, e.id).step();
        return higher.integer(0) + ties.integer(0) + 1;
    }

    std::mutex mutex_;  // the writer's
    sqlite3* db_ = nullptr;
    std::mutex readersMutex_;
    std::condition_variable readerReturned_;
    std::vector<sqlite3*> readers_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, std::chrono::milliseconds deadline) {
    return std::make_unique<SqliteStore>(path, deadline);
}

std::string defaultDatabase() {
    std::filesystem::path base;
    // A variable that is set but empty counts as unset. With neither, the file goes below the
    // working directory; SqliteStore creates the folders when it opens the file.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local/share";
    else
        base = ".";
    return (base / "morvathelquint" / "board.sqlite").string();
}

#if MORVATHELQUINT_HAVE_POSTGRESQL
std::unique_ptr<Store> openPgStore(const std::string& address, std::chrono::milliseconds deadline);
#endif

std::unique_ptr<Store> openStore(const std::string& database, std::chrono::milliseconds deadline) {
    // An address must not fall through to the SQLite branch, which would take it for a file name,
    // so a build without PostgreSQL throws.
    if (database.starts_with("postgresql://") || database.starts_with("postgres://")) {
#if MORVATHELQUINT_HAVE_POSTGRESQL
        return openPgStore(database, deadline);
#else
        throw StoreError("this build of the board has no PostgreSQL support (libpqxx-dev)");
#endif
    }
    return openSqliteStore(database, deadline);
}

}  // namespace board
