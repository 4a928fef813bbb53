// The paint of every screen through paintScreen, beside the least any screen
// must do: invert the whole display, and put the pictures' pixels in place.
// The display is not cleared between paints: every paint does the same work
// whatever the display held.
#include <array>
#include <cstring>

#include "bench.h"
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"

namespace {

using bench::BenchDevice;

// A scroll position with all three lines on the screen.
constexpr int8_t ScrollMiddle = 40;

void paint(benchmark::State& state, uint8_t screen) {
    BenchDevice device;
    Settings.hiscores[0] = 12345;
    Settings.hiscores[1] = 678;
    Player.score = 4321;
    const std::size_t before = device.allocations();
    for (auto _ : state) {
        screenState = screen;
        if (screen == Intro || screen == About) ScrollY = ScrollMiddle;
        if (screen == Game) bench::setTypicalGame();
        paintScreen(nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(device.allocations() - before);
}

template <uint8_t Screen>
void PaintScreen(benchmark::State& state) {
    paint(state, Screen);
}

void ScreenFloorInversion(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) bench::invertDisplay();
}

// A banner and a backdrop cover the whole display: 8,832 pixels.
void ScreenFloorInversionAndPictures(benchmark::State& state) {
    BenchDevice device;
    static std::array<uint8_t, DisplayBytes> pictures{};
    for (auto _ : state) {
        bench::invertDisplay();
        std::memcpy(DisplayBuffer, pictures.data(), pictures.size());
        benchmark::ClobberMemory();
    }
}

// The inversions on their own: the whole screen, and the status line of every game frame.
void InvertScreen(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) {
        invertScreen();
        benchmark::ClobberMemory();
    }
}

void InvertStatusLine(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) {
        invertRegion(86, 91, 0, 95);
        benchmark::ClobberMemory();
    }
}

void StatusLineFloor(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) bench::invertBytes(DisplayBuffer + 86 * DisplayWidth, 6 * DisplayWidth);
}

struct ScreenEntry {
    const char* name;
    void (*run)(benchmark::State&);
    bool pictures;
};

const ScreenEntry Screens[] = {
    {"PaintIntro", PaintScreen<Intro>, false},       {"PaintTitle", PaintScreen<Title>, true},
    {"PaintMainMenu", PaintScreen<MainMenu>, true},  {"PaintGame", PaintScreen<Game>, false},
    {"PaintGameOver", PaintScreen<GameOver>, true},  {"PaintHelp", PaintScreen<Help>, true},
    {"PaintHiscores", PaintScreen<Hiscores>, true},  {"PaintOptions", PaintScreen<Options>, true},
    {"PaintAbout", PaintScreen<About>, false},
};

const bool Registered = [] {
    bench::add("ScreenFloorInversion", ScreenFloorInversion);
    bench::add("ScreenFloorInversionAndPictures", ScreenFloorInversionAndPictures);
    bench::add("StatusLineFloor", StatusLineFloor);
    bench::addFigure("InvertScreen", InvertScreen, "ScreenFloorInversion", "invertRegion, whole screen");
    bench::addFigure("InvertStatusLine", InvertStatusLine, "StatusLineFloor", "invertRegion, rows 86 to 91");
    for (const auto& s : Screens) {
        if (std::string(s.name) == "PaintGame")
            bench::addFigure(s.name, s.run, "GameFrameMemoryTraffic", "the game screen, typical frame");
        else if (s.pictures)
            bench::addFigure(s.name, s.run, "ScreenFloorInversionAndPictures", "texts, inversion, pictures");
        else
            bench::addFigure(s.name, s.run, "ScreenFloorInversion", "scrolling texts, inversion");
    }
    return true;
}();

}  // namespace
