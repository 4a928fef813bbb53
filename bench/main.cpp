// The benchmark program: Google Benchmark's usual run, then a summary of each
// figure beside its floor. With --benchmark_out=FILE in JSON the summary is
// added to that file under "summary".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bench.h"

namespace {

// A minute of play is 2,000 ticks of 30 ms.
constexpr double TicksPerMinute = 60'000.0 / 30.0;

// The best CPU time known for one benchmark. Once fromMinimum is set, the time came from the "min"
// aggregate and single runs no longer replace it.
struct Measured {
    double cpuNs = 0;
    double ticks = 0;  // ticks per iteration, for runs of many ticks
    bool fromMinimum = false;
};

// The adjusted time is per iteration in the run's own unit, and the multiplier is how many such
// units make a second: 2.5 us becomes 2.5 * 1e9 / 1e6 = 2,500 ns.
double nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Prints as usual and keeps each benchmark's CPU time: the minimum of its
// repetitions when there were several, else its one run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // May be called several times for one benchmark, so it merges into what is already stored. For
    // repetitions of 120, 100 and 110 ns, the single runs leave 100 and the "min" aggregate then
    // takes over.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // The function name carries no suffix for repetitions or aggregates, so it equals the
            // registered name that summary looks up.
            Measured& m = measured_[run.run_name.function_name];
            const bool minimum = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type == Run::RT_Aggregate && !minimum) continue;
            if (m.fromMinimum && !minimum) continue;
            // Among single runs the smaller time stays; a zero means nothing has been stored yet.
            if (!minimum && m.cpuNs > 0 && m.cpuNs <= nanoseconds(run)) continue;
            m.cpuNs = nanoseconds(run);
            m.fromMinimum = minimum;
            if (auto t = run.counters.find("ticks"); t != run.counters.end()) m.ticks = t->second.value;
        }
    }

    // Rows follow the order of registration. A pair is left out unless both its figure and its
    // floor were measured, as happens when a filter selects only one of them.
    nlohmann::ordered_json summary() const {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const auto& p : bench::pairings()) {
            auto figure = measured_.find(p.figure);
            auto floor = measured_.find(p.floor);
            if (figure == measured_.end() || floor == measured_.end()) continue;
            nlohmann::ordered_json row{{"figure", p.figure},
                                       {"what", p.what},
                                       {"cpu_ns", figure->second.cpuNs},
                                       {"floor", p.floor},
                                       {"floor_cpu_ns", floor->second.cpuNs},
                                       {"ratio", figure->second.cpuNs / floor->second.cpuNs}};
            if (figure->second.ticks > 0) {
                // For example, 1,000 ns over 5 ticks is 200 ns a tick, 5,000,000 ticks a second
                // and, at 2,000 ticks, 0.4 ms a minute of play.
                const double perTick = figure->second.cpuNs / figure->second.ticks;
                row["ticks"] = figure->second.ticks;
                row["cpu_ns_per_tick"] = perTick;
                row["ticks_per_second"] = 1e9 / perTick;
                row["cpu_ms_per_minute_of_play"] = perTick * TicksPerMinute / 1e6;
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The library calls this after the last benchmark, when the minima are complete. With no
    // complete pair, nothing is added to the usual output.
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        const auto rows = summary();
        if (rows.empty()) return;
        char line[200];
        std::snprintf(line, sizeof line, "\n%-22s %12s  %-32s %12s %8s\n", "figure", "CPU ns", "floor", "floor ns",
                      "ratio");
        out << line;
        for (const auto& row : rows) {
            std::snprintf(line, sizeof line, "%-22s %12.1f  %-32s %12.1f %8.2f\n",
                          row["figure"].get<std::string>().c_str(), row["cpu_ns"].get<double>(),
                          row["floor"].get<std::string>().c_str(), row["floor_cpu_ns"].get<double>(),
                          row["ratio"].get<double>());
            out << line;
        }
        for (const auto& row : rows) {
            if (!row.contains("ticks")) continue;
            std::snprintf(line, sizeof line, "%s: %.0f ticks, %.0f ns a tick, %.0f ticks/s, %.2f ms of CPU a minute of play\n",
                          row["figure"].get<std::string>().c_str(), row["ticks"].get<double>(),
                          row["cpu_ns_per_tick"].get<double>(), row["ticks_per_second"].get<double>(),
                          row["cpu_ms_per_minute_of_play"].get<double>());
            out << line;
        }
        out << "(CPU time; the minimum of the repetitions when --benchmark_repetitions is given)\n";
    }

private:
    std::map<std::string, Measured> measured_;
};

// The JSON file the run writes, if any.
std::string jsonOut(int argc, char** argv) {
    // An empty result tells main to add no summary. It is returned when no file is named or when a
    // format other than JSON is asked for; if the file is named twice, the last one counts.
    std::string path;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // 16 is the length of "--benchmark_out=".
        if (a.starts_with("--benchmark_out=")) path = a.substr(16);
        if (a == "--benchmark_out_format=json") json = true;
    }
    // JSON is the library's default format for --benchmark_out.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--benchmark_out_format=") && !json) return {};
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before Initialize, which removes the library's own flags from argv.
    const std::string out = jsonOut(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (out.empty()) return 0;
    std::string text;
    {
        // The inner scope closes the file before it is opened again for writing.
        std::ifstream in(out);
        if (!in) return 0;
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The library writes NaN and inf for the spread of constant counters; JSON has no such numbers.
    for (const std::string_view bad : {": NaN", ": -inf", ": inf"})
        for (auto at = text.find(bad); at != std::string::npos; at = text.find(bad, at))
            text.replace(at, bad.size(), ": null");
    // With exceptions turned off, a parse error gives a discarded value, which is tested next. The
    // file is truncated only after a successful parse, so one that cannot be read as JSON keeps
    // its contents.
    const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        std::fprintf(stderr, "morvathelquint_bench: %s is not JSON; no summary added\n", out.c_str());
        return 1;
    }
    auto merged = document;
    // Computed again from the same measurements that Finalize printed, so the table and the file
    // agree.
    merged["summary"] = reporter.summary();
    std::ofstream(out, std::ios::trunc) << merged.dump(2) << "\n";
    return 0;
}
