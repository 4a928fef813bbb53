/*
 * Packs a snapshot and its time into one self-checking block of bytes and unpacks it again. Both
 * directions share the same fixed offsets, so a change to the order or width of the fields in
 * encodeState must be matched in decodeState.
 */
#include "ports/common/save_state.h"

#include <algorithm>
#include <string_view>

#include "device/bytes.h"
#include "ports/common/frame_hash.h"

namespace ports {

namespace {

constexpr std::string_view Magic = "MVQSTATE";
constexpr std::size_t HeaderBytes = 32;

// The type of the argument decides how many bytes are appended, which is why encodeState casts its
// values: 4 + 8 + 4 + 8 after the 8 of Magic make HeaderBytes.
template <typename T>
void put(std::vector<uint8_t>& out, T value) {
    out.resize(out.size() + sizeof(T));
    device::putLittle(out.data() + out.size() - sizeof(T), value);
}

}  // namespace

std::vector<uint8_t> encodeState(std::span<const uint8_t> snapshot, int64_t takenSeconds) {
    std::vector<uint8_t> out(Magic.begin(), Magic.end());
    out.reserve(HeaderBytes + snapshot.size());
    put(out, uint32_t(StateFormatVersion));
    put(out, uint64_t(takenSeconds));
    put(out, uint32_t(snapshot.size()));
    put(out, bytesHash(snapshot));
    out.insert(out.end(), snapshot.begin(), snapshot.end());
    return out;
}

std::string decodeState(std::span<const uint8_t> bytes, SavedState& out) {
    if (bytes.size() < Magic.size() || !std::equal(Magic.begin(), Magic.end(), bytes.begin())) return "not a state file";
    if (bytes.size() < HeaderBytes) return "damaged: cut short";
    // Checked before the length and checksum, since another version may lay those out differently.
    const uint64_t version = device::getLittle<uint32_t>(bytes.data() + 8);
    if (version != StateFormatVersion)
        return "format version " + std::to_string(version) + ", this program reads " + std::to_string(StateFormatVersion);
    const uint64_t length = device::getLittle<uint32_t>(bytes.data() + 20);
    if (bytes.size() - HeaderBytes < length) return "damaged: cut short";
    if (bytes.size() - HeaderBytes > length) return "damaged: bytes after the end";
    const auto snapshot = bytes.subspan(HeaderBytes);
    if (bytesHash(snapshot) != device::getLittle<uint64_t>(bytes.data() + 24)) return "damaged: the checksum does not match";
    // out is written only after every check has passed, so a refused file leaves it untouched.
    out.takenSeconds = device::getLittle<int64_t>(bytes.data() + 12);
    out.snapshot.assign(snapshot.begin(), snapshot.end());
    return {};
}

}  // namespace ports
