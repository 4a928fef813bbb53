/*
 * Runs the two client commands against a board: one takes a ticket and prints it as JSON, the
 * other sends a recorded run and reports the answer. Both check the URL before creating a Client,
 * so a malformed address ends with status 2 and no request. Results go to standard output and
 * explanations to standard error, which keeps the output usable by scripts.
 */
#include "board/client_commands.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "ports/common/board_client.h"
#include "ports/common/board_rules.h"
#include "ports/common/files.h"
#include "ports/common/kept_run.h"
#include "ports/common/printable.h"

namespace board {

namespace {

const char* const Program = "morvathelquint-board";
constexpr int Refused = 1, UsageError = 2;

}  // namespace

int ticketCommand(const std::string& url) {
    if (auto problem = boardUrlProblem(url)) {
        std::cerr << Program << ": " << *problem << "\n";
        return UsageError;
    }
    Client client(url);
    auto got = client.ticket();
    // The client answers with either a grant or a string saying why there is none; any such string
    // counts as not delivered.
    if (auto* why = std::get_if<std::string>(&got)) {
        std::cerr << Program << ": " << ports::printable(*why) << "\n";
        return NotDeliveredStatus;
    }
    const TicketGrant& t = std::get<TicketGrant>(got);
    std::cout << nlohmann::json{{"ticket", t.id}, {"seed", t.seed}, {"issuedMs", t.issuedMs}, {"build", t.build},
                                {"settings", hexOf(t.settings)}}
                     .dump()
              << "\n";
    return 0;
}

int submitCommand(const SubmitRequest& r) {
    if (auto problem = boardUrlProblem(r.url)) {
        std::cerr << Program << ": " << *problem << "\n";
        return UsageError;
    }
    std::string replay;
    if (auto problem = ports::readInput(r.file, replay, true, MaxReplayBytes)) {
        std::cerr << Program << ": cannot read the run " << ports::printable(r.file) << ": " << ports::printable(*problem) << "\n";
        return UsageError;
    }
    const KeptRun kept = readKeptRun(replay);
    // A value in the request wins over the one the kept run names, so a file can be sent under
    // another name.
    const std::string ticket = r.ticket.empty() ? kept.ticket : r.ticket;
    const std::string name = r.name.empty() ? kept.name : r.name;
    // When both are missing the message asks for the ticket first; the player is named only once a
    // ticket is known.
    if (ticket.empty() || name.empty()) {
        std::cerr << Program << ": " << ports::printable(r.file) << " names no " << (ticket.empty() ? "ticket" : "player")
                  << ": give " << (ticket.empty() ? "--ticket ID" : "--name NAME") << "\n";
        return UsageError;
    }
    Client client(r.url);
    const RunAnswer answer = client.submit(ticket, name, thisBuild(), replay);
    // The answer as the board gave it, its control characters escaped.
    if (!answer.body.empty()) std::cout << ports::printable(answer.body) << "\n";
    std::cerr << Program << ": " << ports::printable(describe(answer)) << "\n";
    switch (answer.kind) {
    case RunAnswer::Entered: return 0;
    case RunAnswer::Refused: return Refused;
    // Leaves the switch for the shared return below, status 3.
    case RunAnswer::NotDelivered: break;
    }
    return NotDeliveredStatus;
}

}  // namespace board
