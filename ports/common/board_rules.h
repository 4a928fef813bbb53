// What a run must be to enter the board: the build that plays it, the record
// it starts from, and the bounds of its length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ports/common/replay.h"

namespace board {

// This build of the system: its version, the program header and the layout of
// its state. A replay made by another build may play differently here.
const std::string& thisBuild();

// Every board run starts from the defaults with an empty hiscore list, so the
// score of its game over is always the one the system enters first.
// Bytes as lower-case hex digits, two a byte (ticket ids, settings in messages).
std::string hexOf(std::span<const uint8_t> bytes);
// A settings record from its 32 hex digits, as tickets give it.
std::optional<ports::SettingsImage> settingsFromHex(std::string_view hex);
ports::SettingsImage boardSettings();
constexpr uint8_t BoardUfoCount = 8, BoardShipSpeed = 2;
// The options and the first hiscore, at their places in the settings record.
constexpr std::size_t UfoCountAt = 12, ShipSpeedAt = 13, BestScoreAt = 0;
// The record's options are the board's.
inline bool boardOptions(const ports::SettingsImage& settings) {
    return settings[UfoCountAt] == BoardUfoCount && settings[ShipSpeedAt] == BoardShipSpeed;
}

// A game's game over screen may stay up a few seconds before the run must end.
constexpr uint32_t TailMilliseconds = 5000;
// Longer runs are refused unplayed: a ticket lives no longer than this.
constexpr uint32_t TicketLifetimeSeconds = 4 * 3600;
// A board replay: about 60 events a second of play at most, well inside this.
constexpr std::size_t MaxReplayBytes = 4u << 20;
constexpr std::size_t MaxNameCodePoints = 16;

}  // namespace board
