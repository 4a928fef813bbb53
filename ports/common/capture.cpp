/*
 * Saves chosen frames of a run as numbered PNG files, an animated GIF, or both. A caller parses
 * the range, calls start() to create the outputs, passes frames to frame(), and calls finish() to
 * close the GIF and learn of errors. A failure while writing is kept in error_, which makes later
 * frames be skipped.
 */
#include "ports/common/capture.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "ports/common/png.h"

namespace ports {

namespace {

// The whole text must be digits: from_chars stops at the first other character, and end then falls
// short of the text's end. Zero and numbers beyond 32 bits are refused.
std::optional<uint32_t> tickNumber(std::string_view text) {
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<FrameRange> parseFrameRange(std::string_view text) {
    const std::size_t dash = text.find('-');
    const auto first = tickNumber(text.substr(0, dash));
    if (!first) return std::nullopt;
    // "120" gives 120 to 120, "120-" leaves last at its maximum, and "120-180" sets both. "-5" has
    // already failed on its empty first number, and "180-120" fails below.
    if (dash == std::string_view::npos) return FrameRange{*first, *first};
    if (dash + 1 == text.size()) return FrameRange{*first};
    const auto last = tickNumber(text.substr(dash + 1));
    if (!last || *last < *first) return std::nullopt;
    return FrameRange{*first, *last};
}

std::optional<std::string> FrameCapture::start() {
    if (!request_.pngFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(request_.pngFolder, error);
        if (error) return "cannot create " + request_.pngFolder.string() + ": " + error.message();
    }
    if (!request_.gif.empty()) {
        std::string error;
        gif_ = GifWriter::open(request_.gif, *request_.palette, request_.scale, &error);
        if (!gif_) return "cannot write " + request_.gif.string() + ": " + error;
    }
    return std::nullopt;
}

void FrameCapture::frame(uint32_t tick, device::Display display) {
    if (!request_.range.contains(tick) || error_) return;
    ++frames_;
    if (gif_ && !gif_->add(display)) error_ = gif_->close();
    if (!request_.pngFolder.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", unsigned(tick));
        std::string error;
        const auto path = request_.pngFolder / name;
        if (!writePng(path, display, *request_.palette, request_.scale, &error))
            error_ = "cannot write " + path.string() + ": " + error;
    }
}

std::optional<std::string> FrameCapture::finish() {
    // A range the run never reached counts as an error, so that a capture with no pictures does
    // not pass for a success.
    if (!error_ && wanted() && frames_ == 0)
        error_ = "no frame was painted in the ticks " + std::to_string(request_.range.first) + " to " +
                 (request_.range.last == FrameRange{}.last ? std::string("the end") : std::to_string(request_.range.last));
    // The GIF is closed even after an earlier error, but that error is the one reported.
    if (gif_) {
        auto problem = gif_->close();
        if (!error_) error_ = std::move(problem);
        gif_.reset();
    }
    return error_;
}

}  // namespace ports
