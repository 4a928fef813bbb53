// Where the board keeps its tickets, entries and the replay of every entry.
// Every call is a whole transaction and may come from any thread.
#pragma once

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
    int64_t rank = 0;  // 1 is the best; a tie goes to the earlier run
};

enum class Spent { Now, Unknown, Before };

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;
    virtual void addTicket(const Ticket& ticket, const std::string& client) = 0;
    // Marks the ticket used; only the first call for a ticket gives Now.
    virtual Spent spendTicket(const std::string& id, int64_t nowMs, Ticket& ticket) = 0;
    // Returns once the entry is committed, with its rank.
    virtual Entry addEntry(const std::string& ticket, const std::string& name, int64_t score, int64_t gameMs,
                           int64_t ticks, const std::string& replay, int64_t nowMs) = 0;
    // Best first; after: the id of the last entry of the page before.
    virtual std::vector<Entry> board(int limit, std::optional<int64_t> after) = 0;
    virtual std::optional<Entry> entry(int64_t id) = 0;
    virtual std::optional<std::string> replay(int64_t id) = 0;
    // A name on the board that reads like this checked name (nameSkeleton) and is another.
    virtual std::optional<std::string> nameLike(const std::string& name) = 0;
    virtual int64_t entries() = 0;
    virtual int schemaVersion() = 0;
};

// A file name (SQLite) or a postgresql:// address. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& database);
// $XDG_DATA_HOME/morvathelquint/board.sqlite, or ~/.local/share/... without it.
std::string defaultDatabase();

}  // namespace board
