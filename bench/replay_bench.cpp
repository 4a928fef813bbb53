// A whole headless replay of a long game: a fresh device boots the system,
// takes the key script between ticks for ten minutes of play and tears down,
// beside the display and playfield traffic those ticks make at memory speed.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"

namespace {

constexpr uint32_t ReplayTicks = 20'000;

struct Event {
    uint32_t tick;
    uint16_t kind, code;
};

// Lines "TICK KIND CODE" in numbers; '#' starts a comment.
std::vector<Event> readScript(const std::string& path) {
    std::vector<Event> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        Event e{};
        if (fields >> e.tick >> e.kind >> e.code) events.push_back(e);
    }
    return events;
}

const std::vector<Event>& script() {
    static const std::vector<Event> events = readScript(MORVATHELQUINT_BENCH_DATA "/long-game.keys");
    return events;
}

void ReplayLongGame(benchmark::State& state) {
    const auto& events = script();
    if (events.empty()) {
        state.SkipWithError("no key script at " MORVATHELQUINT_BENCH_DATA "/long-game.keys");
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
