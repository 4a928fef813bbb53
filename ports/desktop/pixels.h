// Palettes and PNG output for the desktop window. Stand-in until the shared
// port helpers provide them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"

namespace desktop {

struct Rgb {
    uint8_t r, g, b;
};

// Four colours, index = grey level; level 0 is the darkest.
using Palette = std::array<Rgb, 4>;

std::optional<Palette> paletteNamed(std::string_view name);
std::vector<std::string> paletteNames();

// Writes the display scaled by an integer factor in the palette. False on failure.
bool writePng(const std::filesystem::path& path, device::Display display, int scale, const Palette& palette);

}  // namespace desktop

namespace desktop {
// Writes 32-bit ARGB pixels as an RGBA PNG. False on failure.
bool writePngArgb(const std::filesystem::path& path, int width, int height, const uint32_t* argb);
}  // namespace desktop
