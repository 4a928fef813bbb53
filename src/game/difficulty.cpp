// The game grows harder with time spent playing, counted in timer ticks.
#include "game/world.h"

// The timer hook calls this only while a game is on screen.
void difficultyTick() {
    ++gameTicks;
    if (gameTicks % UfoTicks == 0) ++liveUfoCount;
    if (gameTicks % LevelTicks == 0) {
        // Held at the top instead of wrapping to 0, which the UFO drift cannot take.
        if (level < MaximumLevel) ++level;
        gameTicks = 0;
    }
}
