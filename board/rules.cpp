#include "board/rules.h"

#include <cstdio>

#include "device/device.h"

namespace board {

namespace {

uint32_t fingerprint() {
    uint32_t h = 2166136261u;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 16777619u; };
    const device::Program program = device::systemProgram();
    for (int i = 0; i < ProgramHeaderBytes; ++i) mix(program.header[i]);
    for (const HostStateField& f : program.state) {
        for (const char* c = f.name; *c; ++c) mix(uint8_t(*c));
        for (int i = 0; i < 4; ++i) mix(uint8_t(f.bytes >> (8 * i)));
        mix(f.kind);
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

ports::SettingsImage boardSettings() {
    ports::SettingsImage image{};
    image[12] = BoardUfoCount;
    image[13] = BoardShipSpeed;
    return image;
}

}  // namespace board
