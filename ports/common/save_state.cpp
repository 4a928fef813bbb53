#include "ports/common/save_state.h"

#include <algorithm>
#include <string_view>

#include "ports/common/frame_hash.h"

namespace ports {

namespace {

constexpr std::string_view Magic = "MVQSTATE";
constexpr std::size_t HeaderBytes = 32;

void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint64_t get(std::span<const uint8_t> bytes, std::size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t(bytes[at + std::size_t(i)]) << (8 * i);
    return value;
}

}  // namespace

std::vector<uint8_t> encodeState(std::span<const uint8_t> snapshot, int64_t takenSeconds) {
    std::vector<uint8_t> out(Magic.begin(), Magic.end());
    out.reserve(HeaderBytes + snapshot.size());
    put(out, StateFormatVersion, 4);
    put(out, uint64_t(takenSeconds), 8);
    put(out, snapshot.size(), 4);
    put(out, bytesHash(snapshot), 8);
    out.insert(out.end(), snapshot.begin(), snapshot.end());
    return out;
}

std::string decodeState(std::span<const uint8_t> bytes, SavedState& out) {
    if (bytes.size() < Magic.size() || !std::equal(Magic.begin(), Magic.end(), bytes.begin())) return "not a state file";
    if (bytes.size() < HeaderBytes) return "damaged: cut short";
    const uint64_t version = get(bytes, 8, 4);
    if (version != StateFormatVersion)
        return "format version " + std::to_string(version) + ", this program reads " + std::to_string(StateFormatVersion);
    const uint64_t length = get(bytes, 20, 4);
    if (bytes.size() - HeaderBytes < length) return "damaged: cut short";
    if (bytes.size() - HeaderBytes > length) return "damaged: bytes after the end";
    const auto snapshot = bytes.subspan(HeaderBytes);
    if (bytesHash(snapshot) != get(bytes, 24, 8)) return "damaged: the checksum does not match";
    out.takenSeconds = int64_t(get(bytes, 12, 8));
    out.snapshot.assign(snapshot.begin(), snapshot.end());
    return {};
}

}  // namespace ports
