/*
 * Records keys, frames and presents of a run for tests. The event and hash logs get a line as each
 * thing happens, while times are kept in memory and written together by writeStats at the end.
 * Each output is active only when its path was given.
 */
#include "run_log.h"

#include <cstdio>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "paths.h"
#include "ports/common/frame_hash.h"
#include "ports/common/printable.h"

namespace desktop {

namespace {

// Set during static initialisation, before main runs, so the times in the statistics include the
// start-up.
const RunLog::Clock::time_point ProgramStart = RunLog::Clock::now();

}  // namespace

// The two logs are opened at once, so a bad path fails before the game starts; the statistics path
// is only stored.
RunLog::RunLog(const std::filesystem::path& eventLog, const std::filesystem::path& hashFrames,
               std::filesystem::path statsFile)
    : statsFile_(std::move(statsFile)) {
    if (!eventLog.empty())
        if (auto problem = events_.open(eventLog)) throw std::runtime_error(*problem);
    if (!hashFrames.empty())
        if (auto problem = hashes_.open(hashFrames)) throw std::runtime_error(*problem);
}

void RunLog::key(uint64_t ticks, uint16_t kind, uint16_t code) {
    if (events_.isOpen()) events_.line(std::to_string(ticks) + ' ' + std::to_string(kind) + ' ' + std::to_string(code));
    if (!statsFile_.empty()) keyTimes_.emplace_back(Clock::now(), kind, code);
}

void RunLog::presented(Clock::time_point start) {
    if (!statsFile_.empty()) presentTimes_.emplace_back(start, Clock::now());
}

// A frame shown by a jump is hashed but not timed, as it is not a new tick.
void RunLog::frame(uint64_t ticks, device::Display display, bool jumped) {
    if (hashes_.isOpen()) hashes_.line(std::to_string(ticks) + ' ' + ports::hashHex(ports::frameHash(display)));
    if (jumped || statsFile_.empty()) return;
    if (!firstShown_) firstShown_ = Clock::now();
    tickTimes_.push_back(Clock::now());
}

void RunLog::writeStats(uint64_t presents) const {
    if (statsFile_.empty()) return;
    std::ostringstream out;
    // Microseconds: a key and the tick after it can be a fraction of a millisecond apart.
    out << std::fixed << std::setprecision(3);
    // Times become milliseconds since ProgramStart; three decimals keep the microseconds.
    const auto ms = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - ProgramStart).count(); };
    if (firstShown_) out << "first-frame " << ms(*firstShown_) << '\n';
    out << "presents " << presents << '\n';
    for (auto t : tickTimes_) out << "tick " << ms(t) << '\n';
    for (const auto& [t, kind, code] : keyTimes_) out << "key " << ms(t) << ' ' << kind << ' ' << code << '\n';
    for (const auto& [start, end] : presentTimes_) out << "present " << ms(start) << ' ' << ms(end) << '\n';
    // The run is already over, so a failed write is only reported.
    if (auto problem = ports::writeOutput(statsFile_, out.str(), WindowOutput))
        std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(*problem).c_str());
}

}  // namespace desktop
