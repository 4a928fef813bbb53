// The game window: the display scaled by an integer, letterboxed, crisp.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "ports/common/lcd.h"

namespace desktop {

// The largest integer scale that fits comfortably on the screen, at least 4.
int defaultScale();
// The largest scale whose window fits the screen's usable area, at least 1.
int largestScale();

class Window {
public:
    Window(const std::string& title, int scale, bool fullscreen, const ports::Palette& iconPalette);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Uploads a picture of the display and presents it; grid draws the lines
    // between pixels when the window's scale allows.
    void show(const ports::Shades& shades, const ports::Palette& palette, bool grid);
    // Presents the last picture again (after an expose or a resize).
    void refresh();
    void toggleFullscreen();
    // The integer scale the display is shown at now.
    int scale() const;
    uint32_t id() const { return SDL_GetWindowID(window_.get()); }

private:
    struct WindowDeleter {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    void setIcon(const ports::Palette& palette);
    void useTexture(int scale);

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    int textureScale_ = 0;
    std::array<uint8_t, ports::RgbaFrameBytes> rgba_{};
    std::vector<uint8_t> scaled_;
    bool shown_ = false;
};

}  // namespace desktop
