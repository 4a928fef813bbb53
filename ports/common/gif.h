// Animated GIFs of display frames at the game's own pace, one frame a tick.
//
// A tick is 30 ms and a GIF delay counts centiseconds, so every frame lasts
// exactly 3. Frames equal to the one before lengthen its delay instead of being
// stored, and a changed frame stores only the rectangle that changed, drawn over
// the previous one (disposal "leave in place"). The file loops forever.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/common/files.h"
#include "ports/common/palette.h"

namespace ports {

constexpr int GifCentisecondsPerTick = 3;

class GifWriter {
public:
    // Opens the file for frames of (96 * scale) x (92 * scale) pixels in the palette.
    // Null on failure, with the reason in error.
    static std::unique_ptr<GifWriter> open(const std::filesystem::path& path, const Palette& palette, int scale,
                                           std::string* error = nullptr, OutputRules rules = {});
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // One tick's frame. Returns false once writing has failed (see close).
    bool add(device::Display frame);
    // Writes what is pending and closes the file; the first error, if any.
    std::optional<std::string> close();
    std::size_t frames() const { return frames_; }

private:
    struct File;
    GifWriter(std::unique_ptr<File> file, int scale);
    bool flush();

    std::unique_ptr<File> file_;
    int scale_;
    std::vector<uint8_t> shown_;    // what a viewer shows before the pending frame
    std::vector<uint8_t> pending_;  // the newest frame, not yet written
    int pendingDelay_ = 0;          // centiseconds
    std::size_t frames_ = 0;        // ticks added
    std::optional<std::string> error_;
};

}  // namespace ports
