// A fingerprint of one display frame: FNV-1a (64 bits) of its 8832 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "device/device.h"

namespace ports {

// FNV-1a (64 bits) of any bytes; frameHash is this of the display.
uint64_t bytesHash(std::span<const uint8_t> bytes);
uint64_t frameHash(device::Display display);
// Sixteen lower-case hex digits.
std::string hashHex(uint64_t hash);

}  // namespace ports
