// Replays: what makes a run repeatable, in a small text file.
//
//   morvathelquint-replay 1
//   seed 7
//   settings 00000000000000000000000008020000
//   key 0 257 86
//   key 41 263 86
//   ticks 1200
//
// The first line names the format and its version; a reader refuses any other.
// "seed" is the value hostTickCount designates (decimal, 32 bits). "settings" is
// the 16-byte Settings record the run started from, as 32 hex digits, or the
// word "none" when the settings file held no record (start at the intro with
// the defaults). Each "key TICK KIND CODE" is one key event, delivered after
// TICK ticks have run and before tick TICK + 1 (0: before the first), in the
// order of the file; ticks never decrease. "ticks" is the number of ticks the
// run lasted, the last line; events at that tick came after the last tick.
// Blank lines and lines starting with '#' are ignored.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"
#include "ports/common/files.h"

namespace ports {

constexpr int ReplayVersion = 1;
// The longest run a replay may hold, in every port: a week of play at 30 ms a
// tick, far past any real session. A replay of four billion ticks would hold a
// player watching it for years.
constexpr uint32_t MaxReplayTicks = 7u * 24 * 3600 * 1000 / 30;
using SettingsImage = device::SettingsRecordImage;

struct ReplayEvent {
    uint32_t tick = 0;
    uint16_t kind = 0;
    uint16_t code = 0;
    bool operator==(const ReplayEvent&) const = default;
};

struct Replay {
    uint32_t seed = 0;
    std::optional<SettingsImage> settings;  // none: the settings file held no record
    std::vector<ReplayEvent> events;
    uint32_t ticks = 0;
    bool operator==(const Replay&) const = default;
};

std::string formatReplay(const Replay& replay);
// On failure returns "source:line: what is wrong" and leaves replay unspecified.
std::optional<std::string> parseReplay(std::string_view text, const std::string& source, Replay& replay);
// File versions of the above; errors name the file.
std::optional<std::string> readReplay(const std::filesystem::path& path, Replay& replay);
std::optional<std::string> writeReplay(const std::filesystem::path& path, const Replay& replay, OutputRules rules = {});

// What start-up will load from the settings file: the 16 bytes of Settings after
// the defaults and the stored record 0, or none when the file holds no record.
// Call before the port's device boots (it uses a scratch device).
std::optional<SettingsImage> startingSettings(const std::filesystem::path& settingsPath);
// Before boot: makes the settings file what the recorded run found, a file
// holding the recorded record or an empty one, through the device's atomic
// save (faults: its test seam). Returns an error message.
std::optional<std::string> restoreSettings(const std::filesystem::path& settingsPath,
                                           const std::optional<SettingsImage>& settings,
                                           const device::FileFaults& faults = {});

// Writes a recorded run (a port's --record; the time-travel layer records it),
// refusing one longer than a replay may hold. Returns an error message.
std::optional<std::string> writeRecording(const std::filesystem::path& path, const Replay& replay, OutputRules rules = {});

// Feeds a replay's events to a device at their ticks.
class ReplayPlayer {
public:
    using Sink = std::function<void(uint16_t kind, uint16_t code)>;
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}
    const Replay& replay() const { return replay_; }
    // Sends the events that arrived after ticksRun ticks, once each.
    void deliver(uint32_t ticksRun, const Sink& sink);
    // The replay's last tick has run and its events are delivered.
    bool finished(uint32_t ticksRun) const { return ticksRun >= replay_.ticks && next_ == replay_.events.size(); }

private:
    Replay replay_;
    std::size_t next_ = 0;
};

}  // namespace ports
