/*
 * Maps the display's pixel values to colours from a fixed table and writes them as packed rows,
 * enlarged by whole factors. The conversions share one writing loop: two of them return a new
 * buffer sized for the scale, the third fills the caller's memory at scale 1 without allocating.
 */
#include "ports/common/palette.h"

#include <algorithm>

namespace ports {

static constexpr std::array<Palette, 3> Palettes = {{
    {"grey", "neutral greys in even steps", {{{0x00, 0x00, 0x00}, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}}}},
    {"lcd", "greenish handheld LCD", {{{0x1E, 0x2B, 0x1A}, {0x4A, 0x5E, 0x3C}, {0x8C, 0xA0, 0x72}, {0xC6, 0xD4, 0xA4}}}},
    {"amber", "amber monochrome monitor", {{{0x14, 0x0C, 0x00}, {0x6B, 0x3F, 0x00}, {0xC2, 0x74, 0x00}, {0xFF, 0xB3, 0x2E}}}},
}};

std::span<const Palette> palettes() { return Palettes; }

// The pointer leads into the static table, so it stays valid and nobody frees it; the match is
// exact, case included.
const Palette* findPalette(std::string_view name) {
    auto it = std::find_if(Palettes.begin(), Palettes.end(), [&](const Palette& p) { return p.name == name; });
    return it == Palettes.end() ? nullptr : &*it;
}

const Palette& defaultPalette() { return Palettes.front(); }

std::string paletteNames() {
    std::string names;
    for (const Palette& p : Palettes) {
        if (!names.empty()) names += ", ";
        names += p.name;
    }
    return names;
}

// Writes (96 * scale) x (92 * scale) pixels of 3 or 4 bytes from p on.
static void convertInto(device::Display display, const Palette& palette, int scale, bool alpha, uint8_t* p) {
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t width = std::size_t(DisplayWidth) * std::size_t(scale);
    for (int y = 0; y < DisplayHeight; ++y) {
        uint8_t* rowStart = p;
        for (int x = 0; x < DisplayWidth; ++x) {
            // The clamp keeps a value such as 7 from indexing past the four levels.
            const Rgb c = palette.levels[std::min<uint8_t>(display[std::size_t(y * DisplayWidth + x)], 3)];
            for (int k = 0; k < scale; ++k) {
                *p++ = c.r;
                *p++ = c.g;
                *p++ = c.b;
                if (alpha) *p++ = 0xFF;
            }
        }
        const std::size_t rowBytes = width * channels;
        // The pixel loop has left p just behind the first finished row, so that row is copied
        // scale - 1 times: at scale 3 in RGB, 864 bytes twice. At scale 1 nothing is copied.
        for (int k = 1; k < scale; ++k, p += rowBytes) std::copy_n(rowStart, rowBytes, p);
    }
}

static std::vector<uint8_t> convert(device::Display display, const Palette& palette, int scale, bool alpha) {
    // Clamped before the size is computed, so the buffer and the writing loop agree on the scale;
    // 0 or a negative value gives scale 1.
    scale = std::max(scale, 1);
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<uint8_t> out(std::size_t(DisplayBytes) * std::size_t(scale) * std::size_t(scale) * channels);
    convertInto(display, palette, scale, alpha, out.data());
    return out;
}

void toRgba(device::Display display, const Palette& palette, std::span<uint8_t, RgbaFrameBytes> out) {
    convertInto(display, palette, 1, true, out.data());
}

std::vector<uint8_t> toRgb(device::Display display, const Palette& palette, int scale) {
    return convert(display, palette, scale, false);
}

std::vector<uint8_t> toRgba(device::Display display, const Palette& palette, int scale) {
    return convert(display, palette, scale, true);
}

}  // namespace ports
