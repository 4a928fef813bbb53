// A run sent to the board: POST /api/runs's JSON body.
//   {"ticket": "32 hex digits", "name": "...", "build": "2.71-...", "replay": "morvathelquint-replay 1\n..."}
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace board {

struct Submission {
    std::string ticket, name, build, replay;
};

// The submission, or why the body is not one.
std::variant<Submission, std::string> parseSubmission(std::string_view body);

// Ticket ids are what the board made them: 32 lower-case hex digits.
bool ticketIdShape(std::string_view id);

}  // namespace board
