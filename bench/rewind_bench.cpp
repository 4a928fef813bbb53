// What the desktop's rewind ring costs a tick: one push, the difference of a
// game tick's snapshot from the one before encoded into the ring, beside
// copying a snapshot's bytes once; and a step back, one pop.
//
//   build/release/bench/morvathelquint_bench --benchmark_filter=Rewind
#include <array>
#include <vector>

#include "bench.h"
#include "frontend/frontend.h"
#include "ports/common/rewind.h"

namespace {

using bench::BenchDevice;

// Two snapshots of consecutive ticks of the typical game.
std::array<std::vector<uint8_t>, 2> consecutiveTicks(BenchDevice& device) {
    bench::setTypicalGame();
    screenState = Game;
    std::array<std::vector<uint8_t>, 2> ticks;
    ticks[0] = device.device().snapshot();
    device.device().advance(30);
    ticks[1] = device.device().snapshot();
    return ticks;
}

void RewindPush(benchmark::State& state) {
    BenchDevice device;
    const auto ticks = consecutiveTicks(device);
    ports::RewindRing ring(16u << 20, 20000);
    std::size_t k = 0;
    for (auto _ : state) ring.push(ticks[k++ & 1], {k, 0});
    state.counters["bytes_a_tick"] = double(ring.bytesUsed()) / double(ring.depth() - 1);
    state.counters["ticks_held"] = double(ring.depth());
}

void RewindPop(benchmark::State& state) {
    BenchDevice device;
    const auto ticks = consecutiveTicks(device);
    ports::RewindRing ring(16u << 20, 20000);
    std::size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (ring.depth() < 2)
            for (int i = 0; i < 1000; ++i, ++k) ring.push(ticks[k & 1], {k, 0});
        state.ResumeTiming();
        ring.pop();
        benchmark::DoNotOptimize(ring.newest().data());
    }
}

const bool Registered = [] {
    bench::addFigure("RewindPush", RewindPush, "SnapshotFloor", "keep a game tick in the rewind ring");
    bench::addFigure("RewindPop", RewindPop, "SnapshotFloor", "step the rewind ring back a tick");
    return true;
}();

}  // namespace
