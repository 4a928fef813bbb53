// A whole headless replay of a long game: a fresh device boots the system,
// takes the key script between ticks for ten minutes of play and tears down,
// beside the display and playfield traffic those ticks make at memory speed.
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"
#include "ports/headless/script.h"

namespace {

constexpr uint32_t ReplayTicks = 20'000;

// The headless runner's key script, parsed as the runner parses it.
const std::vector<headless::KeyEvent>& script() {
    static const std::vector<headless::KeyEvent> events = [] {
        std::ifstream in(MORVATHELQUINT_BENCH_DATA "/long-game.keys");
        const std::string text(std::istreambuf_iterator<char>(in), {});
        std::vector<headless::KeyEvent> parsed;
        if (headless::parseScript(text, "long-game.keys", parsed)) parsed.clear();
        headless::orderEvents(parsed);
        return parsed;
    }();
    return events;
}

void ReplayLongGame(benchmark::State& state) {
    const auto& events = script();
    if (events.empty()) {
        state.SkipWithError("no usable key script at " MORVATHELQUINT_BENCH_DATA "/long-game.keys");
        return;
    }
    const auto folder = std::filesystem::temp_directory_path() / ("morvathelquint-replay-" + std::to_string(getpid()));
    device::Options options;
    options.settingsPath = folder / "settings";
    options.tickSeed = 4242;
    uint32_t games = 0, gameTicks = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        // Each replay starts from no settings file, at the intro.
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        state.ResumeTiming();
        device::Device dev(options);
        dev.boot();
        games = gameTicks = 0;
        std::size_t bootAllocations = dev.heap().allocations;
        auto next = events.begin();
        bool inGame = false;
        for (uint32_t tick = 0; tick <= ReplayTicks; ++tick) {
            for (; next != events.end() && next->tick <= tick; ++next) dev.key(next->kind, next->code);
            if (tick == ReplayTicks) break;
            dev.tick();
            const bool nowInGame = screenState == Game;
            games += !inGame && nowInGame;
            gameTicks += nowInGame;
            inGame = nowInGame;
        }
        allocations = dev.heap().allocations - bootAllocations;
        dev.teardown();
    }
    std::filesystem::remove_all(folder);
    state.counters["ticks"] = ReplayTicks;
    state.counters["games"] = games;
    state.counters["ticksInGame"] = gameTicks;
    state.counters["allocationsWhilePlaying"] = double(allocations);
    state.SetItemsProcessed(int64_t(state.iterations()) * ReplayTicks);
}

// Per tick: the host's clear of the display, the playfield's clear and its copy.
void ReplayLongGameFloor(benchmark::State& state) {
    bench::BenchDevice device;
    for (auto _ : state) {
        for (uint32_t tick = 0; tick < ReplayTicks; ++tick) {
            hostMemset(DisplayBuffer, 3, DisplayBytes);
            bench::clearAndCopy(DisplayBytes, PlayfieldBytes);
        }
    }
    state.counters["ticks"] = ReplayTicks;
}

const bool Registered = [] {
    bench::add("ReplayLongGameFloor", ReplayLongGameFloor)->Unit(benchmark::kMillisecond);
    bench::addFigure("ReplayLongGame", ReplayLongGame, "ReplayLongGameFloor", "20,000 ticks on a device")
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
