#include "window.h"

#include <algorithm>
#include <stdexcept>

#include "ports/common/icon.h"

namespace desktop {

namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

uint32_t argb(ports::Rgb c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

}  // namespace

int defaultScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 4;
    const int fit = std::min(usable.w * 3 / 4 / DisplayWidth, usable.h * 3 / 4 / DisplayHeight);
    return std::max(4, fit);
}

Window::Window(const std::string& title, int scale, bool fullscreen, const ports::Palette& palette) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Hidden until the renderer exists: making a GL renderer can replace the window with a new
    // one, and a window shown first would flash up and vanish before the real one appears.
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   DisplayWidth * scale, DisplayHeight * scale, flags));
    if (!window_) fail("cannot open a window");
    SDL_SetWindowMinimumSize(window_.get(), DisplayWidth, DisplayHeight);
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) fail("cannot create a renderer");
    SDL_RenderSetLogicalSize(renderer_.get(), DisplayWidth, DisplayHeight);
    SDL_RenderSetIntegerScale(renderer_.get(), SDL_TRUE);
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     DisplayWidth, DisplayHeight));
    if (!texture_) fail("cannot create a texture");
    for (int level = 0; level < 4; ++level) colours_[std::size_t(level)] = argb(palette.levels[std::size_t(level)]);
    setIcon(palette);
    SDL_ShowWindow(window_.get());
}

Window::~Window() = default;

void Window::setIcon(const ports::Palette& palette) {
    ports::Icon icon = ports::ufoIcon(4, palette);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.argb.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_.get(), surface);
    SDL_FreeSurface(surface);
}

void Window::show(device::Display display) {
    for (std::size_t i = 0; i < DisplayBytes; ++i) pixels_[i] = colours_[std::min<uint8_t>(display[i], 3)];
    SDL_UpdateTexture(texture_.get(), nullptr, pixels_.data(), DisplayWidth * int(sizeof(uint32_t)));
    shown_ = true;
    refresh();
}

void Window::refresh() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (shown_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
}

void Window::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace desktop
