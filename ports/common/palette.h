// Colours for the display's four grey levels, value 0 darkest, and the
// conversion of a display into RGB or RGBA pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"

namespace ports {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Palette {
    std::string_view name;
    std::string_view description;
    std::array<Rgb, 4> levels;  // indexed by pixel value 0..3
};

// Every palette, the default ("grey") first.
std::span<const Palette> palettes();
// Null when no palette has that name.
const Palette* findPalette(std::string_view name);
const Palette& defaultPalette();
// "grey, lcd, ..." for help texts and error messages.
std::string paletteNames();

// The display scaled by an integer factor (at least 1): (96 * scale) x (92 * scale)
// pixels, row-major, 3 bytes (RGB) or 4 bytes (RGBA, alpha 255) a pixel. Values
// above 3 are shown as 3.
std::vector<uint8_t> toRgb(device::Display display, const Palette& palette, int scale = 1);
std::vector<uint8_t> toRgba(device::Display display, const Palette& palette, int scale = 1);
// The same at scale 1 into the caller's memory, for ports that convert every frame.
constexpr std::size_t RgbaFrameBytes = std::size_t(DisplayBytes) * 4;
void toRgba(device::Display display, const Palette& palette, std::span<uint8_t, RgbaFrameBytes> out);

}  // namespace ports
