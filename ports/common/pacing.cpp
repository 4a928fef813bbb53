/*
 * Measures game time from the last resume rather than from call to call, so the fractions of a
 * millisecond advance() cuts off never add up.
 */
#include "ports/common/pacing.h"

namespace ports {

uint32_t Pacer::advance(int64_t hostNowUs, uint32_t deviceNowMs, int64_t maxCatchUpMs) {
    if (paused_) return 0;
    const int64_t elapsedMs = (hostNowUs - resumedAtUs_) / 1000;
    int64_t behind = resumedMs_ + elapsedMs - int64_t(deviceNowMs);
    // With the clock at 1000 and the device at 400, behind is 600: resumedMs_ falls by 600 -
    // StepMs, and later calls no longer see the stall.
    if (behind > maxCatchUpMs) {
        // Keep one tick of the stall so the game moves on at once.
        resumedMs_ -= behind - StepMs;
        behind = StepMs;
    }
    return behind > 0 ? uint32_t(behind) : 0;
}

int64_t Pacer::untilUs(int64_t hostNowUs, uint32_t dueMs) const {
    const int64_t nowUs = resumedMs_ * 1000 + (hostNowUs - resumedAtUs_);
    const int64_t left = int64_t(dueMs) * 1000 - nowUs;
    return left > 0 ? left : 0;
}

void Pacer::resume(int64_t hostNowUs, uint32_t deviceNowMs) {
    paused_ = false;
    resumedAtUs_ = hostNowUs;
    resumedMs_ = deviceNowMs;
}

}  // namespace ports
