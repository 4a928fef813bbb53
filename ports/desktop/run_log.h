// What tests and measurements read of a run in the window, kept apart from the
// loop: an observer of the time-travel layer. --event-log gets every key event
// the device got ("TICK KIND CODE"), --hash-frames every frame shown ("TICK
// HASH", the frames shown by rewind and loads under the tick they belong to),
// --stats the first frame's and every tick's time, every key's, and every
// present's start and end.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "ports/common/files.h"
#include "ports/common/travel.h"

namespace desktop {

class RunLog : public ports::RunObserver {
public:
    using Clock = std::chrono::steady_clock;
    // Throws std::runtime_error when a log cannot be opened.
    RunLog(const std::filesystem::path& eventLog, const std::filesystem::path& hashFrames,
           std::filesystem::path statsFile);
    void key(uint64_t ticks, uint16_t kind, uint16_t code) override;
    void frame(uint64_t ticks, device::Display display, bool jumped) override;
    // A picture presented: from start to now.
    void presented(Clock::time_point start);
    // At the end: the statistics, with the pictures the window presented.
    void writeStats(uint64_t presents) const;

private:
    ports::LogFile events_, hashes_;
    std::filesystem::path statsFile_;
    std::optional<Clock::time_point> firstShown_;
    std::vector<Clock::time_point> tickTimes_;
    std::vector<std::tuple<Clock::time_point, uint16_t, uint16_t>> keyTimes_;  // kind, code
    std::vector<std::pair<Clock::time_point, Clock::time_point>> presentTimes_;
};

}  // namespace desktop
