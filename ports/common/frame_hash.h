// A fingerprint of one display frame: FNV-1a (64 bits) of its 8832 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "device/device.h"

namespace ports {

uint64_t frameHash(device::Display display);
// Sixteen lower-case hex digits.
std::string hashHex(uint64_t hash);

}  // namespace ports
