// What the board keeps of an entered run: its replay in the form formatReplay
// writes (a kept run's ticket and name lines kept), whatever comments or
// spacing were sent, and the web page's link to watch it, made once at entry.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace board {

// A link longer than this is not kept (the page shows the replay's download only):
// it bounds the board's page at 50 entries of it.
constexpr std::size_t MaxWatchLink = 64 * 1024;

struct StoredRun {
    std::string replay;
    std::string watch;  // empty: none
};

// The run as stored, or why the replay cannot be read (as the verifier says it).
// ticket and name: the entry's, written in the kept run's lines when the replay had them.
std::variant<StoredRun, std::string> storedRun(std::string_view sent, const std::string& ticket,
                                               const std::string& name);

// SHA-256 of the replay as sent, in hex: what a ticket is claimed for.
std::string replayHash(std::string_view replay);

}  // namespace board
