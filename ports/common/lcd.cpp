/*
 * Turns display levels into shades, shades into palette colours, and RGBA frames into enlarged
 * ones with an optional grid. Shades put ShadeStep steps between neighbouring levels, which gives
 * Ghost room to fade from one picture to the next. Ghost keeps its picture between calls, so its
 * result depends on the frames before; the other functions keep no state.
 */
#include "ports/common/lcd.h"

#include <algorithm>
#include <cassert>

namespace ports {

// Indexed by the Filter value, so the order must match the enum.
static constexpr std::array<std::string_view, FilterCount> FilterNames = {"none", "ghost", "grid"};

std::string_view filterName(Filter filter) { return FilterNames[std::size_t(filter)]; }

std::optional<Filter> findFilter(std::string_view name) {
    for (std::size_t i = 0; i < FilterNames.size(); ++i)
        if (FilterNames[i] == name) return Filter(i);
    return std::nullopt;
}

std::string filterNames() {
    std::string names;
    for (std::string_view name : FilterNames) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

// The remainder wraps the last filter round to the first.
Filter nextFilter(Filter filter) { return Filter((int(filter) + 1) % FilterCount); }

void shadesOf(device::Display display, Shades& out) {
    for (std::size_t i = 0; i < DisplayBytes; ++i) out[i] = uint8_t(std::min<uint8_t>(display[i], 3) * ShadeStep);
}

void Ghost::add(device::Display display, Shades& out) {
    Shades target;
    shadesOf(display, target);
    // The first frame is taken as it is, since there is no earlier picture to fade from.
    if (!primed_) {
        shown_ = target;
        primed_ = true;
    } else {
        // Rounded towards the target, so a still picture is reached exactly.
        for (std::size_t i = 0; i < DisplayBytes; ++i) {
            // Each call goes half the remaining way. From 0 to 85 it passes 43, 64 and 75; from 85
            // to 0 it passes 42, 21 and 10. Rounding down on the way up would stick at 84.
            const int s = shown_[i], t = target[i];
            shown_[i] = uint8_t(t > s ? (s + t + 1) / 2 : (s + t) / 2);
        }
    }
    // Tells that the fade has arrived, so adding the same frame again would change nothing.
    settled_ = shown_ == target;
    out = shown_;
}

Rgb shadeColour(const Palette& palette, uint8_t shade) {
    // Capped at 2 so that level + 1 is still a palette entry: shade 255 becomes level 2 with part
    // 85, which is wholly the last colour.
    const int level = std::min(shade / ShadeStep, 2);
    const int part = shade - level * ShadeStep;  // 0..85 of the way to the next level
    const Rgb a = palette.levels[std::size_t(level)], b = palette.levels[std::size_t(level + 1)];
    // Half a step is added to round to the nearest: from 0 to 100 at part 43 gives 4342 / 85, so
    // 51 rather than 50.
    const auto mix = [part](uint8_t x, uint8_t y) { return uint8_t((x * (ShadeStep - part) + y * part + ShadeStep / 2) / ShadeStep); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

void shadesToRgba(const Shades& shades, const Palette& palette, std::span<uint8_t, RgbaFrameBytes> out) {
    for (std::size_t i = 0; i < DisplayBytes; ++i) {
        const Rgb c = shadeColour(palette, shades[i]);
        out[i * 4] = c.r;
        out[i * 4 + 1] = c.g;
        out[i * 4 + 2] = c.b;
        out[i * 4 + 3] = 0xFF;
    }
}

void gridScale(std::span<const uint8_t, RgbaFrameBytes> rgba, int scale, std::span<uint8_t> out) {
    const std::size_t rowBytes = std::size_t(DisplayWidth) * std::size_t(scale) * 4;
    // The caller must size out exactly; the rows below are written without further checks.
    assert(out.size() == rowBytes * std::size_t(DisplayHeight) * std::size_t(scale));
    const bool grid = gridShows(scale);
    const auto dark = [](uint8_t c) { return uint8_t(c * 3 / 4); };
    for (int y = 0; y < DisplayHeight; ++y) {
        uint8_t* row = out.data() + std::size_t(y) * std::size_t(scale) * rowBytes;
        uint8_t* p = row;
        for (int x = 0; x < DisplayWidth; ++x) {
            const uint8_t* c = rgba.data() + (std::size_t(y) * DisplayWidth + std::size_t(x)) * 4;
            for (int k = 0; k < scale; ++k, p += 4) {
                // The grid takes the last column of each enlarged pixel, so at scale 4 three
                // columns keep the colour and the fourth is dark.
                const bool line = grid && k == scale - 1;
                for (int channel = 0; channel < 3; ++channel) p[channel] = line ? dark(c[channel]) : c[channel];
                p[3] = c[3];
            }
        }
        // Only the first row of each pixel is computed; the rest are copies, and with a grid the
        // last copy is then overwritten.
        for (int k = 1; k < scale; ++k) std::copy_n(row, rowBytes, row + std::size_t(k) * rowBytes);
        if (!grid) continue;
        // The line below the pixels is as dark as the one beside them, where they cross too.
        uint8_t* line = row + std::size_t(scale - 1) * rowBytes;
        // Starts again from the source colour, so crossings are darkened once: 200 becomes 150,
        // not 112. Alpha is already there from the copied row.
        for (int x = 0; x < DisplayWidth; ++x) {
            const uint8_t* c = rgba.data() + (std::size_t(y) * DisplayWidth + std::size_t(x)) * 4;
            for (int k = 0; k < scale; ++k, line += 4)
                for (int channel = 0; channel < 3; ++channel) line[channel] = dark(c[channel]);
        }
    }
}

}  // namespace ports
