// Plays a board run again on a fresh device and decides whether it counts.
// Boots the system: call at most once in a process (the sandboxed child does).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace board {

// What the ticket fixed for the run.
struct Expectation {
    uint32_t seed = 0;
    std::string build;  // the build the client says made the replay
};

struct Verdict {
    bool accepted = false;
    std::string reason;          // why not, for the player
    int64_t score = -1;          // the score the system entered at game over
    uint32_t ticks = 0;          // the replay's length
    uint64_t gameMs = 0;         // game time from boot to the replay's end
    uint32_t gameOverTick = 0;
    bool boardFault = false;     // the board could not play the run at all (not the run's doing)
};

nlohmann::json toJson(const Verdict& v);
// Refuses a document that is not a verdict.
std::optional<Verdict> verdictFromJson(std::string_view text);

// A run cannot have been played faster than real time: refuses v when its game
// time is more than the milliseconds that passed since its ticket was issued.
void holdToRealTime(Verdict& v, uint64_t elapsedMs);

// The settings file the run needs is made in folder.
Verdict verifyReplay(std::string_view replayText, const Expectation& expected, const std::filesystem::path& folder);

}  // namespace board
