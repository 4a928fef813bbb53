// The pacing rule the desktop and the page share: game time follows host time,
// stalls are dropped, paused time is never made up.
#include <gtest/gtest.h>

#include "ports/common/pacing.h"

namespace {

struct Step {
    const char* what;
    int64_t hostMs;     // host clock when the port asks
    uint32_t deviceMs;  // where the device stands then
    uint32_t advance;   // what the rule answers
};

TEST(Pacing, AdvancesWhatPassedAndDropsStalls) {
    // Resumed at host 1000 ms with the device at 0; the device is advanced as
    // told between rows.
    const Step steps[] = {
        {"nothing passed", 1000, 0, 0},
        {"a tick's worth", 1030, 0, 30},
        {"a part of a tick", 1045, 30, 15},
        {"running behind by 150 ms is caught up", 1195, 45, 150},
        {"a 5 s stall keeps one tick", 6195, 195, ports::StepMs},
        {"after the stall, time runs from there", 6225, 225, 30},
        {"the device ahead of the clock waits", 6230, 300, 0},
        {"running behind by 200 ms, the limit, is caught up", 6470, 300, 200},
        {"a 201 ms stall keeps one tick", 6671, 500, ports::StepMs},
        {"a 1 s stall keeps one tick", 7671, 530, ports::StepMs},
    };
    ports::Pacer pacer;
    pacer.resume(1000 * 1000, 0);
    for (const Step& s : steps) EXPECT_EQ(pacer.advance(s.hostMs * 1000, s.deviceMs), s.advance) << s.what;
}

TEST(Pacing, PauseStopsTheClockAndResumeDoesNotMakeItUp) {
    ports::Pacer pacer;
    pacer.resume(0, 0);
    EXPECT_EQ(pacer.advance(60'000, 0), 60u);
    pacer.pause();
    EXPECT_TRUE(pacer.paused());
    EXPECT_EQ(pacer.advance(10'000'000, 60), 0u);
    pacer.resume(10'000'000, 60);
    EXPECT_EQ(pacer.advance(10'030'000, 60), 30u);
}

TEST(Pacing, TimeUntilTheNextTick) {
    ports::Pacer pacer;
    pacer.resume(500'000, 90);
    EXPECT_EQ(pacer.untilUs(500'000, 120), 30'000);
    EXPECT_EQ(pacer.untilUs(512'500, 120), 17'500);
    EXPECT_EQ(pacer.untilUs(540'000, 120), 0);  // already due
    EXPECT_EQ(ports::StepMs, 30u);
}

}  // namespace
