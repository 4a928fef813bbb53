// The memory of long headless runs whose output grows with every tick
// (--every-tick --raw, --hash-frames): the runner as a user starts it, run as a
// child for 20,000 and 200,000 ticks, its peak resident size read from the
// kernel. Streamed output keeps the peak the same for both lengths.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"

namespace {

// Peak resident kilobytes of one run of the runner, or -1 when it failed.
long peakKilobytes(std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

template <bool Frames>
void LongRunMemory(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("morvathelquint-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string ticks = std::to_string(state.range(0));
    long peak = 0;
    for (auto _ : state) {
        std::vector<std::string> args = {MORVATHELQUINT_HEADLESS, "--settings", (folder / "settings").string(),
                                         "--ticks", ticks};
        for (const char* a : Frames ? std::vector<const char*>{"--hash-frames", "/dev/null"}
                                    : std::vector<const char*>{"--every-tick", "--raw", "/dev/null"})
            args.push_back(a);
        peak = peakKilobytes(args);
        if (peak < 0) {
            state.SkipWithError("the headless runner failed");
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["peakResidentKB"] = double(peak);
    state.counters["ticks"] = double(state.range(0));
}

const bool Registered = [] {
    bench::add("EveryTickRawMemory", LongRunMemory<false>)->Arg(20'000)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);
    bench::add("HashFramesMemory", LongRunMemory<true>)->Arg(20'000)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
