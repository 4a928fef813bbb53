// Taking and restoring a snapshot of a game in play, beside copying the same
// number of bytes once: what rewind pays every tick and save states on a key.
//
//   build/release/bench/morvathelquint_bench --benchmark_filter=Snapshot
#include <cstring>
#include <vector>

#include "bench.h"
#include "frontend/frontend.h"

namespace {

using bench::BenchDevice;

void SnapshotSave(benchmark::State& state) {
    BenchDevice device;
    bench::setTypicalGame();
    screenState = Game;
    std::vector<uint8_t> out(device.device().snapshotBytes());
    const std::size_t before = device.allocations();
    for (auto _ : state) {
        device.device().saveSnapshot(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(out.size());
    state.counters["allocations"] = double(device.allocations() - before);
}

void SnapshotRestore(benchmark::State& state) {
    BenchDevice device;
    bench::setTypicalGame();
    screenState = Game;
    const std::vector<uint8_t> saved = device.device().snapshot();
    const std::size_t before = device.allocations();
    for (auto _ : state) {
        const std::string problem = device.device().restoreSnapshot(saved);
        benchmark::DoNotOptimize(problem.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(device.allocations() - before);
}

// One copy of as many bytes as a snapshot holds.
void SnapshotFloor(benchmark::State& state) {
    BenchDevice device;
    const std::vector<uint8_t> from(device.device().snapshotBytes(), 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

const bool Registered = [] {
    bench::add("SnapshotFloor", SnapshotFloor);
    bench::addFigure("SnapshotSave", SnapshotSave, "SnapshotFloor", "take a snapshot mid-game");
    bench::addFigure("SnapshotRestore", SnapshotRestore, "SnapshotFloor", "check and restore one");
    return true;
}();

}  // namespace
