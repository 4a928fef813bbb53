// blitSprite for each size of picture, and the two HUD texts, each beside the
// same number of pixels written at memory speed.
#include <array>
#include <cstring>
#include <string>

#include "bench.h"
#include "assets/assets.h"
#include "device/font.h"
#include "graphics/graphics.h"

namespace {

using bench::BenchDevice;

struct Blit {
    const char* name;
    const Sprite* sprite;
    int32_t x, y;
    uint8_t layer;
};

// Where the system draws each size: banner and backdrop on the display, UFO and
// ship on the playfield; the clipped UFO hangs over the left and bottom edges.
const Blit Blits[] = {
    {"BlitBanner96x19", Banner, 0, 0, 1},
    {"BlitBackdrop96x73", Backdrop, 0, BannerHeight, 1},
    {"BlitUfo8x8", UfoSprite, 40, 30, 0},
    {"BlitShip16x16", PlayerSprites, 40, 60, 0},
    {"BlitUfo8x8Clipped", UfoSprite, -3, 86, 0},
};

template <int Index>
void BlitSprite(benchmark::State& state) {
    BenchDevice device;
    const Blit& b = Blits[Index];
    for (auto _ : state) {
        blitSprite(b.x, b.y, b.sprite, 0, b.layer);
        benchmark::ClobberMemory();
    }
}

// The pixel count of a picture copied in one go.
template <int Pixels>
void PixelCopy(benchmark::State& state) {
    BenchDevice device;
    static std::array<uint8_t, Pixels> source{};
    for (auto _ : state) {
        std::memcpy(BackBuffer, source.data(), Pixels);
        benchmark::ClobberMemory();
    }
}

// The status line's two texts, as drawHud draws them.
void DrawTextHud(benchmark::State& state) {
    BenchDevice device;
    const std::size_t before = device.allocations();
    for (auto _ : state) {
        drawText(nullptr, 0, 86, "score: %5d", 12345);
        drawText(nullptr, 65, 86, "lifes: %d", 3);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(device.allocations() - before);
}

// The boxes the two texts cover (six rows by their widths) filled at memory speed.
void DrawTextHudFloor(benchmark::State& state) {
    BenchDevice device;
    const int score = device::font::textWidth("score: 12345");
    const int lives = device::font::textWidth("lifes: 3");
    state.counters["pixels"] = double(device::font::GlyphRows * (score + lives));
    for (auto _ : state) {
        for (int row = 0; row < device::font::GlyphRows; ++row) {
            uint8_t* line = DisplayBuffer + (86 + row) * DisplayWidth;
            std::memset(line, 0, std::size_t(score));
            std::memset(line + 65, 0, std::size_t(lives));
        }
        benchmark::ClobberMemory();
    }
}

const bool Registered = [] {
    bench::add("PixelCopy/1824", PixelCopy<BannerHeight * BannerWidth>);
    bench::add("PixelCopy/7008", PixelCopy<BackdropHeight * BackdropWidth>);
    bench::add("PixelCopy/64", PixelCopy<UfoHeight * UfoWidth>);
    bench::add("PixelCopy/256", PixelCopy<PlayerHeight * PlayerWidth>);
    bench::add("PixelCopy/30", PixelCopy<5 * 6>);
    bench::addFigure(Blits[0].name, BlitSprite<0>, "PixelCopy/1824", "a banner");
    bench::addFigure(Blits[1].name, BlitSprite<1>, "PixelCopy/7008", "a backdrop");
    bench::addFigure(Blits[2].name, BlitSprite<2>, "PixelCopy/64", "a UFO");
    bench::addFigure(Blits[3].name, BlitSprite<3>, "PixelCopy/256", "the ship");
    bench::addFigure(Blits[4].name, BlitSprite<4>, "PixelCopy/30", "a UFO, 5 x 6 visible");
    bench::add("DrawTextHudFloor", DrawTextHudFloor);
    bench::addFigure("DrawTextHud", DrawTextHud, "DrawTextHudFloor", "score and lives texts");
    return true;
}();

}  // namespace
