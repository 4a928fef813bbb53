// A board run kept on disk until a board has answered for it: a replay whose
// comment lines name the ticket and the player, so it can be sent later and
// still plays as any replay does.
//   morvathelquint-replay 1
//   # board-ticket 0123456789abcdef0123456789abcdef
//   # board-name Ann
//   seed 7
//   ...
#pragma once

#include <string>
#include <string_view>

#include "ports/common/replay.h"

namespace board {

struct KeptRun {
    std::string ticket, name;  // empty when the file names none
};

std::string keptRunText(const ports::Replay& replay, const std::string& ticket, const std::string& name);
// The ticket and name a kept run's comments give; the replay itself is the board's to check.
KeptRun readKeptRun(std::string_view text);

}  // namespace board
