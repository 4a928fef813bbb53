// The board's answers, apart from HTTP: each request's reply is built here
// from the store; a run's verification is the one step that blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "board/sandbox.h"
#include "board/store.h"
#include "ports/common/submission.h"

namespace board {

struct Reply {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

Reply errorReply(unsigned status, const std::string& reason);
// 503 for a database that failed or did not answer in time, to be asked again
// shortly: {"status": "database unreachable", "error": why, "build"}.
Reply unreachable(const std::string& why);

struct ServiceOptions {
    std::filesystem::path program;  // this program, run as the verification child
    SandboxLimits limits;
    std::function<int64_t()> clock;  // Unix milliseconds; the system clock by default
    bool playable = true;            // a web page is served under /play/: the board page links to it
};

// A submission whose ticket is spent and whose name is checked: what
// verification needs.
struct Admitted {
    Submission submission;  // its replay in the stored form
    Ticket ticket;
    std::string watch;
    int64_t elapsedMs = 0;  // from the ticket's issue to the run's arrival
};

class Service {
public:
    Service(Store& store, ServiceOptions options);
    Reply ticket(const std::string& client);
    // The refusal, or the run to verify. arrived: when the request's last byte was read.
    std::variant<Reply, Admitted> admit(std::string_view body, std::chrono::steady_clock::time_point arrived);
    // Blocks while the run plays again.
    Reply verifyAndEnter(const Admitted& run);
    Reply board(std::string_view query);
    Reply entry(std::string_view id);
    Reply replay(std::string_view id);
    // 200, or 503 while the database cannot be read.
    Reply health();
    Reply page(std::string_view query);

private:
    int64_t now() const;
    Store& store_;
    ServiceOptions options_;
};

// The value of name in a query string ("limit=5&after=9"), undecoded.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name);

}  // namespace board
