/*
 * Saves single PNGs and records GIFs in the pictures folder, reporting each outcome through tell_.
 * gif_ is set exactly while a recording runs, which is how toggleGif knows whether to stop or
 * start.
 */
#include "screenshots.h"

#include <cstdlib>
#include <ctime>

#include "paths.h"
#include "ports/common/files.h"
#include "ports/common/png.h"

namespace desktop {

namespace {

std::filesystem::path picturePath(const std::string& extension) {
    // A folder that cannot be reached is no reason to stop: the write says why.
    std::error_code ignored;
    const std::filesystem::path dir = picturesFolder();
    std::filesystem::create_directories(dir, ignored);
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::filesystem::path path = dir / ("morvathelquint-" + std::string(stamp) + extension);
    // The stamp counts whole seconds, so a second picture within one second gets "-2" before the
    // extension, the next "-3", up to "-999".
    for (int n = 2; !ports::missing(path) && n < 1000; ++n)
        path = dir / ("morvathelquint-" + std::string(stamp) + "-" + std::to_string(n) + extension);
    return path;
}

}  // namespace

void Screenshots::screenshot(device::Display display, const ports::Palette& palette, int scale) {
    const std::filesystem::path path = picturePath(".png");
    std::string error;
    if (ports::writePng(path, display, palette, scale, &error, WindowOutput))
        tell_("Screenshot saved to " + path.string(), "Screenshot saved: " + path.filename().string(), false);
    else
        tell_("no screenshot: " + path.string() + ": " + error, "No screenshot: " + error, true);
}

void Screenshots::toggleGif(device::Display display, const ports::Palette& palette, int scale) {
    if (gif_) {
        // The file is closed before the writer is dropped, so that a failure to finish it can
        // still be told.
        const auto problem = gif_->close();
        gif_.reset();
        if (problem)
            tell_("no animation: " + gifPath_.string() + ": " + *problem, "No animation: " + *problem, true);
        else
            tell_("Animation saved to " + gifPath_.string(), "Animation saved: " + gifPath_.filename().string(), false);
        return;
    }
    gifPath_ = picturePath(".gif");
    std::string error;
    gif_ = ports::GifWriter::open(gifPath_, palette, scale, &error, WindowOutput);
    // gif_ stays null here, so the next toggle tries to start afresh.
    if (!gif_) return tell_("no animation: " + gifPath_.string() + ": " + error, "No animation: " + error, true);
    tell_("Recording an animation to " + gifPath_.string() + " (Shift+F12 stops)", "Recording a GIF", false);
    // The display on screen now becomes the first picture; frame() adds those painted later.
    gif_->add(display);
}

}  // namespace desktop
