/*
 * Unpacks the system program's two-bit icon into ARGB pixels, enlarging it by whole steps and
 * leaving level 0 transparent.
 */
#include "ports/common/icon.h"

#include "device/device.h"

namespace ports {

Icon ufoIcon(int scale, const Palette& palette) {
    const uint8_t* ufo = device::systemProgram().face->icon;
    Icon icon;
    icon.height = ufo[0] * scale;
    icon.width = ufo[1] * scale;
    icon.argb.resize(std::size_t(icon.width) * std::size_t(icon.height));
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const int index = (y / scale) * ufo[1] + x / scale;
            // Four pixels share a byte, lowest bits first, after the two size bytes: index 5 is
            // bits 2 and 3 of ufo[3].
            const uint8_t v = uint8_t(ufo[2 + index / 4] >> (2 * (index % 4)) & 3);
            const ports::Rgb c = palette.levels[v];
            icon.argb[std::size_t(y * icon.width + x)] =
                v == 0 ? 0 : 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    return icon;
}

}  // namespace ports
