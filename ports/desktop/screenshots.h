// F12 and Shift+F12: a PNG of the display, and an animated GIF of the frames
// until the next Shift+F12, in the pictures folder (picturesFolder()).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ports/common/gif.h"
#include "ports/common/palette.h"

namespace desktop {

class Screenshots {
public:
    // Tells the player what happened: a message, and whether it is a failure.
    using Tell = std::function<void(const std::string& message, const std::string& notice, bool failed)>;
    explicit Screenshots(Tell tell) : tell_(std::move(tell)) {}

    void screenshot(device::Display display, const ports::Palette& palette, int scale);
    void toggleGif(device::Display display, const ports::Palette& palette, int scale);
    // A frame painted while a GIF records.
    void frame(device::Display display) {
        if (gif_) gif_->add(display);
    }
    bool recording() const { return gif_ != nullptr; }

private:
    Tell tell_;
    std::unique_ptr<ports::GifWriter> gif_;
    std::filesystem::path gifPath_;
};

}  // namespace desktop
