// The libretro core linked in: retro_run over a cycle of nine frames (five of
// them with a game tick, the others dupes) in the typical game scene, beside the
// same five ticks on the headless runner's device; and a save state taken and
// loaded, beside the same.
//
//   build/release/bench/morvathelquint_bench --benchmark_filter='Libretro|HeadlessFiveTicks'
#ifdef MORVATHELQUINT_LIBRETRO
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"
#include "frontend/frontend.h"
#include "libretro/linked_core.h"
#include "ports/libretro/picture.h"

namespace {

// The core loaded without content, in a game.
class LoadedCore {
public:
    LoadedCore()
        : folder_(std::filesystem::temp_directory_path() / ("morvathelquint-bench-core-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        linked::start(folder_.string());
        screenState = Game;
        bench::setTypicalGame();
    }
    ~LoadedCore() {
        linked::stop();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    LoadedCore(const LoadedCore&) = delete;
    LoadedCore& operator=(const LoadedCore&) = delete;

private:
    std::filesystem::path folder_;
};

constexpr int CycleFrames = 9, CycleTicks = 5;

void LibretroNineFrames(benchmark::State& state) {
    LoadedCore core;
    for (auto _ : state)
        for (int frame = 0; frame < CycleFrames; ++frame) {
            // The scene is put back each frame, so that every tick does the same work.
            bench::setTypicalGame();
            retro_run();
        }
    state.counters["ticks"] = CycleTicks;
}

void HeadlessFiveTicks(benchmark::State& state) {
    bench::BenchDevice device;
    screenState = Game;
    for (auto _ : state)
        for (int tick = 0; tick < CycleTicks; ++tick) {
            bench::setTypicalGame();
            device.device().tick();
        }
    state.counters["ticks"] = CycleTicks;
}

// The picture of one painted frame: the typical scene's display after one tick
// and after the next, converted in turn, so each time the rows that a tick of
// play changes (about a third of them) are converted and the rest compared.
template <auto Convert>
void picture(benchmark::State& state) {
    bench::BenchDevice device;
    screenState = Game;
    std::array<std::array<uint8_t, DisplayBytes>, 2> displays{};
    for (auto& display : displays) {
        bench::setTypicalGame();
        device.device().tick();
        std::ranges::copy(device.device().display(), display.begin());
    }
    std::array<uint8_t, DisplayBytes> converted{};
    libretro::Picture out{};
    const libretro::Colours colours{0xffffff, 0xaaaaaa, 0x555555, 0};
    Convert(displays[1], converted, out, colours, true);
    std::size_t next = 0;
    for (auto _ : state) {
        Convert(displays[next], converted, out, colours, false);
        next ^= 1;
        benchmark::ClobberMemory();
    }
}
void LibretroPicture(benchmark::State& state) { picture<libretro::convertChangedRows>(state); }
void LibretroPicturePortably(benchmark::State& state) { picture<libretro::convertChangedRowsPortably>(state); }

void LibretroSerialize(benchmark::State& state) {
    LoadedCore core;
    std::vector<uint8_t> bytes(retro_serialize_size());
    for (auto _ : state) {
        retro_serialize(bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void LibretroUnserialize(benchmark::State& state) {
    LoadedCore core;
    std::vector<uint8_t> bytes(retro_serialize_size());
    retro_serialize(bytes.data(), bytes.size());
    for (auto _ : state) {
        if (!retro_unserialize(bytes.data(), bytes.size())) state.SkipWithError("the state was refused");
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(bytes.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

static const bool Registered = [] {
    bench::add("HeadlessFiveTicks", HeadlessFiveTicks);
    bench::addFigure("LibretroNineFrames", LibretroNineFrames, "HeadlessFiveTicks",
                     "retro_run x 9 (5 ticks) against the runner's 5 ticks");
    bench::add("LibretroPicture", LibretroPicture);
    bench::add("LibretroPicturePortably", LibretroPicturePortably);
    bench::addFigure("LibretroSerialize", LibretroSerialize, "HeadlessFiveTicks", "a save state against 5 ticks");
    bench::addFigure("LibretroUnserialize", LibretroUnserialize, "HeadlessFiveTicks", "a state loaded against 5 ticks");
    return true;
}();

#endif
