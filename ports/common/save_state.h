// Save-state files: a device snapshot with what a port needs to trust it.
//
//   bytes 0-7    "MVQSTATE"
//   bytes 8-11   the format version, little-endian (StateFormatVersion)
//   bytes 12-19  when it was taken, seconds since 1970 UTC, little-endian, signed
//   bytes 20-23  the snapshot's length N, little-endian
//   bytes 24-31  FNV-1a 64 of the snapshot, little-endian
//   bytes 32-    the snapshot, N bytes, and nothing after it
//
// The snapshot itself says whether it fits the running build (Device::restoreSnapshot).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ports {

constexpr uint32_t StateFormatVersion = 1;

struct SavedState {
    int64_t takenSeconds = 0;
    std::vector<uint8_t> snapshot;
};

std::vector<uint8_t> encodeState(std::span<const uint8_t> snapshot, int64_t takenSeconds);
// Empty when the bytes are a whole state of this format (out filled in);
// otherwise why not, in words for a player ("not a state file", "damaged", ...).
std::string decodeState(std::span<const uint8_t> bytes, SavedState& out);

}  // namespace ports
