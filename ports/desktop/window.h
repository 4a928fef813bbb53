// The game window: the display scaled by an integer, letterboxed, crisp.
#pragma once

#include <SDL.h>

#include <array>
#include <memory>
#include <string>

#include "device/device.h"
#include "ports/common/palette.h"

namespace desktop {

// The largest integer scale that fits comfortably on the screen, at least 4.
int defaultScale();

class Window {
public:
    Window(const std::string& title, int scale, bool fullscreen, const ports::Palette& palette);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Uploads a display and presents it.
    void show(device::Display display);
    // Presents the last display again (after an expose or a resize).
    void refresh();
    void toggleFullscreen();
    uint32_t id() const { return SDL_GetWindowID(window_.get()); }
    bool minimised() const { return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MINIMIZED) != 0; }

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

    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    std::array<uint32_t, 4> colours_{};
    std::array<uint32_t, DisplayBytes> pixels_{};
    bool shown_ = false;
};

}  // namespace desktop
