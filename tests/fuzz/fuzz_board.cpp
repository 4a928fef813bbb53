// What the board reads from a client before any run is played: a submission's
// JSON body and the player's name in it. A body that parses must hold a
// ticket id of the board's own shape and a replay within the limit; a name that
// is accepted must be accepted again unchanged (trimmed NFC is a fixed point).
#include <cstdint>
#include <string>
#include <string_view>

#include "board/name.h"
#include "fuzz_common.h"
#include "ports/common/board_rules.h"
#include "ports/common/submission.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto parsed = board::parseSubmission(body);
    // Any bytes as a name too, not only those that came in valid JSON.
    const auto name = board::checkName(body);
    if (const auto* kept = std::get_if<std::string>(&name)) {
        const auto again = board::checkName(*kept);
        FUZZ_CHECK(std::holds_alternative<std::string>(again), kept->size(), 0);
        FUZZ_CHECK(std::get<std::string>(again) == *kept, kept->size(), 0);
        (void)board::nameSkeleton(*kept);
    }
    if (const auto* s = std::get_if<board::Submission>(&parsed)) {
        FUZZ_CHECK(board::ticketIdShape(s->ticket), s->ticket.size(), 32);
        FUZZ_CHECK(s->replay.size() <= board::MaxReplayBytes, s->replay.size(), board::MaxReplayBytes);
        (void)board::checkName(s->name);
    }
    return 0;
}
