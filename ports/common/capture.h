// Frames of a run kept as pictures: a range of ticks as PNG files and as one
// animated GIF, scaled and in a palette.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/common/gif.h"
#include "ports/common/palette.h"

namespace ports {

// The frames painted by ticks first to last, inclusive (frame k is tick k's).
struct FrameRange {
    uint32_t first = 1;
    uint32_t last = std::numeric_limits<uint32_t>::max();
    bool contains(uint32_t tick) const { return tick >= first && tick <= last; }
};

// "FIRST-LAST", "FIRST-" (to the end) or "TICK"; ticks from 1.
std::optional<FrameRange> parseFrameRange(std::string_view text);

class FrameCapture {
public:
    struct Request {
        FrameRange range;
        std::filesystem::path pngFolder;  // frame-000123.png for tick 123; empty: none
        std::filesystem::path gif;        // empty: none
        const Palette* palette = &defaultPalette();
        int scale = 4;
    };
    explicit FrameCapture(Request request) : request_(std::move(request)) {}
    bool wanted() const { return !request_.pngFolder.empty() || !request_.gif.empty(); }
    // Creates the folder and opens the GIF; an error message on failure.
    std::optional<std::string> start();
    void frame(uint32_t tick, device::Display display);
    // Closes the GIF; the first error of the whole capture, if any.
    std::optional<std::string> finish();

private:
    Request request_;
    std::unique_ptr<GifWriter> gif_;
    std::size_t frames_ = 0;
    std::optional<std::string> error_;
};

}  // namespace ports
