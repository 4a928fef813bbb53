// One game frame, typical and worst case, beside the memory traffic every frame
// must do anyway: clearing the BackBuffer and copying the playfield out.
//
//   build/release/bench/morvathelquint_bench --benchmark_filter=Game
#include "bench.h"

#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"

namespace {

using bench::BenchDevice;

struct Scene {
    PlayerRecord player;
    Shot shots[ShotCount];
    Ufo ufos[UfoCount];
    uint8_t ufoCount;
    uint32_t input;
};

// 8 UFOs spread over the top half, a straight volley of five on its way up.
Scene typicalScene() {
    Scene s{};
    s.player = PlayerRecord{40, 60, 0, 0, 3, 120, 100};
    for (int k = 0; k < ShotGroupSize; ++k) s.shots[k] = Shot{48, int8_t(64 - 12 * k), 0, -5, 1, {0, 0, 0}};
    for (int j = 0; j < InitialUfoCount; ++j) s.ufos[j] = Ufo{int8_t(4 + 11 * j), int8_t(3 * j), 1, 0};
    s.ufoCount = InitialUfoCount;
    s.input = InputFire | InputLeft;
    return s;
}

// 64 UFOs in the upper rows, 25 shots low down: every UFO is tested against every
// shot and none is hit, so no test stops early; the fire key finds every slot taken.
Scene worstScene() {
    Scene s{};
    s.player = PlayerRecord{40, 66, 0, 4, 3, 120, 100};
    for (int k = 0; k < ShotCount; ++k)
        s.shots[k] = Shot{int8_t(4 + 3 * k), int8_t(45 + k % 5 * 5), int8_t(k % 5 - 2), -5, 1, {0, 0, 0}};
    for (int j = 0; j < UfoCount; ++j) s.ufos[j] = Ufo{int8_t(j % 16 * 6), int8_t(j / 16 * 5), 1, 0};
    s.ufoCount = UfoCount;
    s.input = InputFire | InputUp | InputRight;
    return s;
}

void setScene(const Scene& s) {
    Player = s.player;
    hostMemcpy(ShotTable, s.shots, ShotTableBytes);
    hostMemcpy(UfoTable, s.ufos, UfoTableBytes);
    liveUfoCount = s.ufoCount;
    level = StartLevel;
    InputMask = s.input;
}

void runFrames(benchmark::State& state, const Scene& scene) {
    BenchDevice device;
    screenState = Game;
    const std::size_t before = device.allocations();
    for (auto _ : state) {
        // The scene is restored each time (456 bytes) so every frame does the same work.
        setScene(scene);
        gameFrame(nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = double(device.allocations() - before);
    int shots = 0;
    for (int k = 0; k < ShotCount; ++k) shots += ShotTable[k].active != 0;
    state.counters["shotsLeftInFlight"] = shots;
    state.counters["ufosVisited"] = visitedUfoCount();
    state.SetBytesProcessed(int64_t(state.iterations()) * (DisplayBytes + PlayfieldBytes));
}

void GameFrameTypical(benchmark::State& state) { runFrames(state, typicalScene()); }
void GameFrameWorst(benchmark::State& state) { runFrames(state, worstScene()); }

// The floor under any frame: clear 8,832 bytes, copy 8,256 bytes.
void GameFrameMemoryTraffic(benchmark::State& state) {
    BenchDevice device;
    for (auto _ : state) {
        hostMemset(BackBuffer, 0, DisplayBytes);
        benchmark::ClobberMemory();
        hostMemcpy(DisplayBuffer, BackBuffer, PlayfieldBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (DisplayBytes + PlayfieldBytes));
}

}  // namespace

static const bool Registered = [] {
    bench::add("GameFrameMemoryTraffic", GameFrameMemoryTraffic);
    bench::addFigure("GameFrameTypical", GameFrameTypical, "GameFrameMemoryTraffic", "a frame: 8 UFOs, a few shots");
    bench::addFigure("GameFrameWorst", GameFrameWorst, "GameFrameMemoryTraffic", "a frame: 64 UFOs visited, 25 shots");
    return true;
}();

namespace bench {

void setTypicalGame() {
    static const Scene scene = typicalScene();
    setScene(scene);
}

}  // namespace bench
