/*
 * Turns a verdict into one line of text: a refusal gives only its reason, an acceptance its score,
 * game time and tick count.
 */
#include "board/verdict_text.h"

#include <cstdio>

namespace board {

std::string clockText(uint64_t milliseconds) {
    // Rounds down: 187,999 ms is 187 s, shown as 3:07.
    const uint64_t seconds = milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::string describe(const Verdict& v) {
    if (!v.accepted) return "refused: " + v.reason;
    return "accepted: score " + std::to_string(v.score) + ", game time " + clockText(v.gameMs) + " (" +
           std::to_string(v.ticks) + " ticks)";
}

}  // namespace board
