// How much game time a port advances for the time that passed on its own
// clock: the desktop and the page ask after every wait. Pure arithmetic, so
// every case is a table test; the port owns the clock and the device.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace ports {

// One tick of game time: what frame advance steps.
constexpr uint32_t StepMs = uint32_t(TickPeriod);
// A stall longer than this (a suspended laptop, a dragged window) is dropped
// instead of being replayed as a burst of ticks: this much of real time, so
// at another speed the device's time it allows is that speed's.
constexpr int64_t MaxCatchUpMs = 200;

class Pacer {
public:
    // Device milliseconds to advance now, host time in microseconds; 0 while
    // paused. Running behind by more than maxCatchUpMs is a stall.
    uint32_t advance(int64_t hostNowUs, uint32_t deviceNowMs, int64_t maxCatchUpMs = MaxCatchUpMs);
    // Microseconds of host time until the device reaches dueMs (0 when already
    // due).
    int64_t untilUs(int64_t hostNowUs, uint32_t dueMs) const;
    void pause() { paused_ = true; }
    // The clock goes on from where the device stands; the paused time is not made
    // up.
    void resume(int64_t hostNowUs, uint32_t deviceNowMs);
    bool paused() const { return paused_; }

private:
    int64_t resumedAtUs_ = 0;  // host time of the last resume
    int64_t resumedMs_ = 0;    // device time then, moved on by dropped stalls
    bool paused_ = false;
};

}  // namespace ports
