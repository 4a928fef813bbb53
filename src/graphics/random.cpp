// The game's one random generator: a 32-bit linear congruential state.
#include "graphics/graphics.h"

void seedRandom() { RandomState = *hostTickCount(0); }

uint32_t randomBelow(uint32_t n) {
    RandomState = RandomState * 214013u + 2531011u;
    const uint32_t r = RandomState >> 16;
    // n = 0 is outside the domain (only a wrapped level could pass it); answer
    // r itself so the call returns and the state still advances.
    return n == 0 ? r : r % n;
}
