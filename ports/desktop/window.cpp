/*
 * Shows the emulated display in an SDL window at whole-number scales. The constructor makes
 * window, renderer and first texture in that order, as each needs the one before. From then on
 * show turns shades into RGBA, uploads them and calls refresh, which can also present the same
 * texture again by itself. Failures to create these objects throw with SDL's error text.
 */
#include "window.h"

#include <algorithm>
#include <stdexcept>

#include "ports/common/icon.h"

namespace desktop {

namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + SDL_GetError()); }

}  // namespace

int defaultScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 4;
    // Takes three quarters of the usable area, and the divisions round down. A fit of 6 is used as
    // it is, while a fit of 2 is raised to 4.
    const int fit = std::min(usable.w * 3 / 4 / DisplayWidth, usable.h * 3 / 4 / DisplayHeight);
    return std::max(4, fit);
}

int largestScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 64;
    return std::max(1, std::min(usable.w / DisplayWidth, usable.h / DisplayHeight));
}

Window::Window(const std::string& title, int scale, bool fullscreen, const ports::Palette& iconPalette) {
    // SDL reads this hint when a texture is created, so it must be set before useTexture runs.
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
    // Logical size and integer scale together make SDL centre the picture and leave bars around
    // it, so refresh can copy to the whole target without working out a rectangle.
    SDL_RenderSetLogicalSize(renderer_.get(), DisplayWidth, DisplayHeight);
    SDL_RenderSetIntegerScale(renderer_.get(), SDL_TRUE);
    useTexture(1);
    setIcon(iconPalette);
    SDL_ShowWindow(window_.get());
}

// Members are destroyed in reverse order of declaration: texture, then renderer, then window, so
// none outlives what it was made from.
Window::~Window() = default;

void Window::setIcon(const ports::Palette& palette) {
    ports::Icon icon = ports::ufoIcon(4, palette);
    // The surface borrows the icon's pixels and does not copy them, so icon must live until the
    // surface is freed. Without a surface the window simply keeps its default icon.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.argb.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_.get(), surface);
    SDL_FreeSurface(surface);
}

// The texture holds the display at scale 1, or blown up with its grid drawn in.
void Window::useTexture(int scale) {
    if (scale == textureScale_) return;
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     DisplayWidth * scale, DisplayHeight * scale));
    if (!texture_) fail("cannot create a texture");
    textureScale_ = scale;
    // The buffer grows with the square of the scale: at scale 3 it holds nine times the plain
    // frame. At scale 1 it is empty, as show uploads rgba_ directly.
    scaled_.assign(scale > 1 ? ports::RgbaFrameBytes * std::size_t(scale * scale) : 0, 0);
}

int Window::scale() const {
    int w = 0, h = 0;
    // Asks for real pixels first, since on a high-DPI screen they outnumber the window's own
    // units.
    if (SDL_GetRendererOutputSize(renderer_.get(), &w, &h) != 0) SDL_GetWindowSize(window_.get(), &w, &h);
    return std::max(1, std::min(w / DisplayWidth, h / DisplayHeight));
}

void Window::show(const ports::Shades& shades, const ports::Palette& palette, bool grid) {
    ports::shadesToRgba(shades, palette, rgba_);
    // The grid needs a texture at the window's present scale, so resizing with the grid on makes a
    // new one at the next show; until then refresh stretches the old one.
    const int s = grid && ports::gridShows(scale()) ? scale() : 1;
    useTexture(s);
    if (s == 1) {
        SDL_UpdateTexture(texture_.get(), nullptr, rgba_.data(), DisplayWidth * 4);
    } else {
        ports::gridScale(rgba_, s, scaled_);
        SDL_UpdateTexture(texture_.get(), nullptr, scaled_.data(), DisplayWidth * s * 4);
    }
    shown_ = true;
    refresh();
}

void Window::refresh() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    // Before the first show the texture has no picture, so only black is presented.
    if (shown_) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
}

void Window::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace desktop
