/*
 * Parses a sent replay and writes it out again, so what is kept follows from the parsed run.
 * replayHash works on the raw text instead, so a respaced copy of a run is stored alike yet hashes
 * differently.
 */
#include "board/stored_run.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "board/page.h"
#include "ports/common/board_rules.h"
#include "ports/common/kept_run.h"
#include "ports/common/replay.h"

namespace board {

std::variant<StoredRun, std::string> storedRun(std::string_view sent, const std::string& ticket,
                                               const std::string& name) {
    ports::Replay replay;
    if (auto problem = ports::parseReplay(sent, "replay", replay)) return "not a valid replay: " + *problem;
    const KeptRun kept = readKeptRun(sent);
    StoredRun run;
    run.replay =
        kept.ticket.empty() && kept.name.empty() ? ports::formatReplay(replay) : keptRunText(replay, ticket, name);
    // The link is made from formatReplay's text even when the stored replay is a kept run's; a run
    // whose link is too long is still stored.
    run.watch = watchLink(ports::formatReplay(replay));
    if (run.watch.size() > MaxWatchLink) run.watch.clear();
    return run;
}

std::string replayHash(std::string_view replay) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(replay.data(), replay.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return hexOf(std::span<const uint8_t>(digest, size));
}

}  // namespace board
