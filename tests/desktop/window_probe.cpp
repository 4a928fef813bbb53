// Test helper for the window tests.
//   window_probe match WINDOW DISPLAY.raw PALETTE SCALE [TIMEOUT_MS]
//     waits until the window shows the 8832-byte display, scaled and letterboxed
//     in the palette; exit 0 when it does, 1 (with the first difference) when not.
//   window_probe still WINDOW MS
//     exit 0 when the window's picture stays the same for MS milliseconds.
//   window_probe changes WINDOW [TIMEOUT_MS]
//     exit 0 as soon as the window's picture changes.
//   window_probe box WINDOW DISPLAY.raw PALETTE SCALE
//     prints "LEFT TOP RIGHT BOTTOM", the display pixels where the window shows
//     something else than the display (a sign over it), or "none".
//   window_probe repeat on|off
//     turns the X server's key auto-repeat on or off (a held controller button sends no repeats).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "ports/common/palette.h"

namespace {

struct Grab {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
};

std::optional<Grab> grab(Display* x, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, window, &attributes)) return std::nullopt;
    XImage* image = XGetImage(x, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Grab g{attributes.width, attributes.height, {}};
    g.rgb.reserve(std::size_t(g.width) * std::size_t(g.height));
    for (int y = 0; y < g.height; ++y)
        for (int x0 = 0; x0 < g.width; ++x0) g.rgb.push_back(uint32_t(XGetPixel(image, x0, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return g;
}

// The first difference, or an empty string when the grab shows the display.
std::string compare(const Grab& g, const std::vector<uint8_t>& display, const ports::Palette& palette, int scale) {
    const int w = DisplayWidth * scale, h = DisplayHeight * scale;
    if (g.width < w || g.height < h)
        return "window " + std::to_string(g.width) + "x" + std::to_string(g.height) + " is smaller than the display";
    const int left = (g.width - w) / 2, top = (g.height - h) / 2;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const bool inside = x >= left && x < left + w && y >= top && y < top + h;
            uint32_t expected = 0;  // the letterbox is black
            if (inside) {
                const uint8_t v = display[std::size_t(((y - top) / scale) * DisplayWidth + (x - left) / scale)];
                const ports::Rgb c = palette.levels[v > 3 ? 3 : v];
                expected = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            }
            const uint32_t seen = g.rgb[std::size_t(y * g.width + x)];
            if (seen != expected) {
                char text[160];
                std::snprintf(text, sizeof text, "window pixel (%d, %d) is #%06x, expected #%06x (%s)", x, y, seen,
                              expected, inside ? "display" : "letterbox");
                return text;
            }
        }
    return {};
}

// The box of display pixels the grab shows otherwise; left < 0 when none.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Box differing(const Grab& g, const std::vector<uint8_t>& display, const ports::Palette& palette, int scale) {
    const int w = DisplayWidth * scale, h = DisplayHeight * scale;
    const int left = (g.width - w) / 2, top = (g.height - h) / 2;
    Box box{DisplayWidth, DisplayHeight, -1, -1};
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; ++x) {
            const ports::Rgb c = palette.levels[std::min<uint8_t>(display[std::size_t(y * DisplayWidth + x)], 3)];
            const uint32_t expected = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            const int gx = left + x * scale + scale / 2, gy = top + y * scale + scale / 2;
            if (gx < 0 || gy < 0 || gx >= g.width || gy >= g.height) continue;
            if (g.rgb[std::size_t(gy * g.width + gx)] == expected) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
    return box.right < 0 ? Box{} : box;
}

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int match(int argc, char** argv) {
    if (argc < 6) return 2;
    const Window window = Window(std::strtoul(argv[2], nullptr, 0));
    const std::vector<uint8_t> display = readFile(argv[3]);
    const ports::Palette* palette = ports::findPalette(argv[4]);
    const int scale = std::atoi(argv[5]);
    const int timeoutMs = argc > 6 ? std::atoi(argv[6]) : 5000;
    if (display.size() != DisplayBytes || !palette || scale < 1) {
        std::fprintf(stderr, "window_probe: bad arguments\n");
        return 2;
    }
    Display* x = XOpenDisplay(nullptr);
    if (!x) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string difference = "no picture";
    while (true) {
        if (auto g = grab(x, window)) difference = compare(*g, display, *palette, scale);
        if (difference.empty() || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(x);
    if (!difference.empty()) {
        std::fprintf(stderr, "window_probe: %s\n", difference.c_str());
        return 1;
    }
    return 0;
}

// Watches a window's picture: "still" wants it unchanged for the time given,
// "changes" wants it to change within the time given.
int watch(int argc, char** argv, bool wantChange) {
    if (argc < 3) return 2;
    const Window window = Window(std::strtoul(argv[2], nullptr, 0));
    const int ms = argc > 3 ? std::atoi(argv[3]) : 5000;
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 2;
    const auto first = grab(x, window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool changed = false;
    while (first && !changed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto next = grab(x, window);
        changed = !next || next->rgb != first->rgb;
    }
    XCloseDisplay(x);
    if (!first) return 1;
    if (changed != wantChange)
        std::fprintf(stderr, "window_probe: the picture %s within %d ms\n", changed ? "changed" : "did not change", ms);
    return changed == wantChange ? 0 : 1;
}

int box(int argc, char** argv) {
    if (argc < 6) return 2;
    const Window window = Window(std::strtoul(argv[2], nullptr, 0));
    const std::vector<uint8_t> display = readFile(argv[3]);
    const ports::Palette* palette = ports::findPalette(argv[4]);
    const int scale = std::atoi(argv[5]);
    if (display.size() != DisplayBytes || !palette || scale < 1) return 2;
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 2;
    const auto g = grab(x, window);
    XCloseDisplay(x);
    if (!g) return 1;
    const Box b = differing(*g, display, *palette, scale);
    if (b.left < 0)
        std::printf("none\n");
    else
        std::printf("%d %d %d %d\n", b.left, b.top, b.right, b.bottom);
    return 0;
}

int repeat(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string how = argv[2];
    if (how != "on" && how != "off") return 2;
    Display* x = XOpenDisplay(nullptr);
    if (!x) return 2;
    if (how == "on")
        XAutoRepeatOn(x);
    else
        XAutoRepeatOff(x);
    XCloseDisplay(x);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    int status = 2;
    if (mode == "match") status = match(argc, argv);
    if (mode == "still") status = watch(argc, argv, false);
    if (mode == "changes") status = watch(argc, argv, true);
    if (mode == "repeat") status = repeat(argc, argv);
    if (mode == "box") status = box(argc, argv);
    if (status == 2) std::fprintf(stderr, "usage: see the comment at the top of window_probe.cpp\n");
    return status;
}
