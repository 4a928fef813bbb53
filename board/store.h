// Where the board keeps its tickets, entries and the replay of every entry.
// Every call is a whole transaction and may come from any thread.
//
// Times are the store's clock: on PostgreSQL the database's own, which every
// board on it shares (a board whose clock is off dates no ticket by it); on
// SQLite, one machine's, the localMs each call is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

struct Ticket {
    std::string id;  // 32 hex digits from the operating system's random source
    uint32_t seed = 0;
    int64_t issuedMs = 0;  // Unix time
};

struct Entry {
    int64_t id = 0;
    std::string name;
    int64_t score = 0;
    int64_t gameMs = 0;
    int64_t ticks = 0;
    int64_t submittedMs = 0;
    int64_t rank = 0;   // 1 is the best; a tie goes to the earlier run
    std::string watch;  // the web page's link to watch it, when asked for and kept
};

// A verified run, to be entered.
struct NewEntry {
    std::string ticket, name;
    int64_t score = 0, gameMs = 0, ticks = 0;
    std::string replay, watch;  // as storedRun makes them
};

// What a run's arrival found of its ticket.
enum class Claim {
    Now,      // unspent, and claimed by this replay (first, or again after a failure): verify it
    Unknown,  // no such ticket
    Taken,    // spent, or claimed by another replay
    Entered,  // this very replay is its entry already (claimed.entry)
};
struct Claimed {
    Claim claim = Claim::Unknown;
    Ticket ticket;
    int64_t nowMs = 0;  // the store's clock when it looked
    int64_t entry = 0;
};

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;
    // Dated by the store's clock.
    virtual Ticket addTicket(const std::string& id, uint32_t seed, const std::string& client, int64_t localMs) = 0;
    // hash: replayHash of the replay as sent.
    virtual Claimed claimTicket(const std::string& id, const std::string& hash, int64_t localMs) = 0;
    // The claimed run was refused: the ticket is spent with no entry.
    virtual void spendTicket(const std::string& id, int64_t localMs) = 0;
    // Spends the ticket and stores its entry in one transaction; returns once it is
    // committed, with its rank; none when the ticket was spent meanwhile.
    virtual std::optional<Entry> addEntry(const NewEntry& entry, int64_t localMs) = 0;
    // Best first; after: the id of the last entry of the page before; links: with watch links.
    virtual std::vector<Entry> board(int limit, std::optional<int64_t> after, bool links = false) = 0;
    virtual std::optional<Entry> entry(int64_t id) = 0;
    virtual std::optional<std::string> replay(int64_t id) = 0;
    // A name on the board that reads like this checked name (nameSkeleton) and is another.
    virtual std::optional<std::string> nameLike(const std::string& name) = 0;
    virtual int64_t entries() = 0;
    virtual int schemaVersion() = 0;
};

// A file name (SQLite) or a postgresql:// address. Throws StoreError. A call
// waits for the database at most about deadline (SQLite's busy timeout;
// PostgreSQL's statement_timeout, connect_timeout and the wait for a pooled
// connection) before it throws.
std::unique_ptr<Store> openStore(const std::string& database,
                                 std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));
// $XDG_DATA_HOME/morvathelquint/board.sqlite, or ~/.local/share/... without it.
std::string defaultDatabase();

}  // namespace board
