#include "ports/common/build_name.h"

#include <cstring>

#include "device/bytes.h"
#include "device/device.h"

namespace ports {

namespace {

// What a snapshot's layout check also holds against another build. Addresses
// are in the map with no bytes, so a 32-bit port gets the name a 64-bit one does.
uint32_t fingerprint() {
    const device::Program program = device::systemProgram();
    uint32_t h = device::fnv1a32({program.header, std::size_t(ProgramHeaderBytes)});
    for (const HostStateField& f : program.stateMap) {
        h = device::fnv1a32({reinterpret_cast<const uint8_t*>(f.name), std::strlen(f.name)}, h);
        const uint8_t tail[5] = {uint8_t(f.bytes), uint8_t(f.bytes >> 8), uint8_t(f.bytes >> 16), uint8_t(f.bytes >> 24), f.kind};
        h = device::fnv1a32(tail, h);
    }
    return h;
}

}  // namespace

std::string buildName() {
    // Eight hex digits by hand: the page's module has no printf.
    std::string name = MORVATHELQUINT_VERSION "-";
    const uint32_t h = fingerprint();
    for (int shift = 28; shift >= 0; shift -= 4) name += "0123456789abcdef"[h >> shift & 15];
    return name;
}

}  // namespace ports
