// A verdict as the command line and the board's pages tell it.
#pragma once

#include <cstdint>
#include <string>

#include "board/verify.h"

namespace board {

// "3:07" for a game time in milliseconds.
std::string clockText(uint64_t milliseconds);
// "accepted: score 420, game time 3:07 (6,230 ticks)" or "refused: why".
std::string describe(const Verdict& v);

}  // namespace board
