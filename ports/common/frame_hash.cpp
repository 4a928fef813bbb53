/*
 * Hashes bytes with FNV-1a and spells the result as fixed-width hex text.
 */
#include "ports/common/frame_hash.h"

namespace ports {

uint64_t frameHash(device::Display display) { return bytesHash(display); }

uint64_t bytesHash(std::span<const uint8_t> bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string hashHex(uint64_t hash) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the right, lowest four bits first, so leading zeros stay: 0x1F gives fourteen
    // zeros and then "1f".
    for (int i = 15; i >= 0; --i, hash >>= 4) text[std::size_t(i)] = Digits[hash & 0xF];
    return text;
}

}  // namespace ports
