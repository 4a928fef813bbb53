// The clients' side of the board over HTTP (libcurl): take a ticket, send a
// run, read the answer. The desktop program and `morvathelquint-board submit`
// share it. Whatever a board answers is untrusted: the wait and the bytes
// read are bounded, and only the fields a client needs are taken, each checked.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ports/common/replay.h"

namespace board {

struct ClientLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds ticket{10000};  // a whole ticket request
    // A whole submission: the board plays the run again before it answers,
    // in up to 20 s, after a wait in its queue.
    std::chrono::milliseconds run{90000};
    std::size_t answerBytes = 64u << 10;  // a board's answers are a few hundred bytes
};

// What a ticket fixes for a run.
struct TicketGrant {
    std::string id;  // 32 lower-case hex digits
    uint32_t seed = 0;
    int64_t issuedMs = 0;
    std::string build;  // the build the board plays
    ports::SettingsImage settings{};
};

struct RunAnswer {
    enum Kind {
        Entered,       // 201: on the board
        Refused,       // the board looked at the run and said no (4xx): sending it again changes nothing
        NotDelivered,  // no board, no answer, a busy or failed board: the run may be sent again
    };
    Kind kind = NotDelivered;
    unsigned status = 0;                        // the HTTP status, 0 when none came
    std::string reason;                         // why refused or not delivered (a board's words: escape before showing)
    int64_t id = 0, rank = 0, score = 0;        // of the entry
    std::optional<uint32_t> retryAfterSeconds;  // a busy board's Retry-After
    std::string body;                           // the answer's body as it came, at most answerBytes
};

// The board's address: http:// or https://, a host, an optional port and path;
// why not, when it is not one.
std::optional<std::string> boardUrlProblem(std::string_view url);
// What the client can tell of a player's name before the board checks it
// fully: 1 to 16 characters of UTF-8 without control characters.
std::optional<std::string> nameProblem(std::string_view name);

// "rank 3 of the board, 1200 points", "refused: why", "not sent: why".
std::string describe(const RunAnswer& answer);

class Client {
public:
    // Throws std::invalid_argument for what boardUrlProblem refuses.
    explicit Client(std::string url, ClientLimits limits = {});
    // The ticket, or why there is none.
    std::variant<TicketGrant, std::string> ticket();
    RunAnswer submit(const std::string& ticket, const std::string& name, const std::string& build,
                     const std::string& replay);
    // From any thread: the request under way, and every later one, ends at once.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    const std::string& url() const { return url_; }

private:
    struct Exchange;
    Exchange post(const std::string& path, const std::string& body, std::chrono::milliseconds timeout);
    std::string url_;  // without a trailing slash
    ClientLimits limits_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace board
