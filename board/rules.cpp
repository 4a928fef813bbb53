#include "board/rules.h"

#include <cstdio>
#include <cstring>

#include "device/bytes.h"
#include "device/device.h"

namespace board {

namespace {

// The program header and the state map's names, sizes and kinds (what a
// snapshot's layout check also holds against another build).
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

const std::string& thisBuild() {
    static const std::string build = [] {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", fingerprint());
        return std::string(MORVATHELQUINT_VERSION) + "-" + hex;
    }();
    return build;
}

std::string hexOf(std::span<const uint8_t> bytes) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

ports::SettingsImage boardSettings() {
    ports::SettingsImage image{};
    image[12] = BoardUfoCount;
    image[13] = BoardShipSpeed;
    return image;
}

}  // namespace board
