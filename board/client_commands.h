// The board's client commands: `morvathelquint-board ticket URL` and
// `morvathelquint-board submit URL FILE`, for runs made outside the window
// (the headless runner) and runs the desktop program kept to send later.
#pragma once

#include <string>

namespace board {

struct SubmitRequest {
    std::string url, file;
    std::string ticket, name;  // empty: the ones the kept run names
};

// Exit statuses: 0 done, 1 refused by the board, 2 a bad request (usage, file),
// 3 not delivered (no board, no answer, busy or failed): the run may be sent again.
constexpr int NotDeliveredStatus = 3;

// Prints the ticket as JSON: {"ticket", "seed", "issuedMs", "build", "settings"}.
int ticketCommand(const std::string& url);
// Prints the board's answer and, on standard error, what it means.
int submitCommand(const SubmitRequest& request);

}  // namespace board
