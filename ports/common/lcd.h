// The look of the handheld's LCD, for the windows the ports draw: a picture of
// the display in shades (0 darkest to 255 brightest, 85 a grey level), the slow
// panel's smear of moving sprites ("ghost"), and thin dark lines between the
// display's pixels ("grid"). None of it changes the display itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ports/common/palette.h"

namespace ports {

enum class Filter : uint8_t { None, Ghost, Grid };
constexpr int FilterCount = 3;

std::string_view filterName(Filter filter);
std::optional<Filter> findFilter(std::string_view name);
// "none, ghost, grid" for help texts and error messages.
std::string filterNames();
Filter nextFilter(Filter filter);

constexpr uint8_t ShadeStep = 85;  // one grey level
using Shades = std::array<uint8_t, DisplayBytes>;

// Each pixel's grey level as a shade; values above 3 count as 3.
void shadesOf(device::Display display, Shades& out);

// The panel's memory: each frame moves every shown pixel half the way towards
// its new shade, so a sprite that moves leaves a fading trail and one that
// stands still is shown exactly after a few frames.
class Ghost {
public:
    // Forgets the trail: the next frame is shown as it is.
    void reset() { primed_ = false; }
    // Mixes a new frame in; out is what the panel shows now.
    void add(device::Display display, Shades& out);
    // Whether the panel shows the last frame exactly, so no trail is left to fade.
    bool settled() const { return settled_; }

private:
    Shades shown_{};
    bool primed_ = false, settled_ = true;
};

// The colour of a shade: the palette's levels, mixed linearly between them.
Rgb shadeColour(const Palette& palette, uint8_t shade);
// Shades to RGBA at scale 1 (alpha 255).
void shadesToRgba(const Shades& shades, const Palette& palette, std::span<uint8_t, RgbaFrameBytes> out);

// Whether the grid is drawn at this scale: below 3 the lines would hide the pixels.
constexpr bool gridShows(int scale) { return scale >= 3; }
// An RGBA frame at scale 1 blown up scale times (out: 96 * scale x 92 * scale
// pixels, 4 bytes each), the last column and row of each display pixel darkened
// to three quarters when gridShows(scale).
void gridScale(std::span<const uint8_t, RgbaFrameBytes> rgba, int scale, std::span<uint8_t> out);

}  // namespace ports
