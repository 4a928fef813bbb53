// Little-endian numbers in byte buffers and the 32-bit FNV-1a hash: the one
// copy the snapshot format, the core's state head and the state files use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace device {

template <typename T>
void putLittle(uint8_t* at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = uint8_t(uint64_t(value) >> (8 * i));
}

template <typename T>
T getLittle(const uint8_t* at) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= uint64_t(at[i]) << (8 * i);
    return T(value);
}

// FNV-1a (32 bits), continued from h.
inline uint32_t fnv1a32(std::span<const uint8_t> bytes, uint32_t h = 2166136261u) {
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

}  // namespace device
