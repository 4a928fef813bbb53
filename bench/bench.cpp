/*
 * Boots a device in a scratch folder, registers benchmarks that also report their minimum, and
 * supplies plain memory loops that serve as floors. addFigure also records each figure's floor in
 * one list shared by the whole program. The loops end in ClobberMemory, so the compiler has to
 * carry out their writes.
 */
#include "bench.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "graphics/graphics.h"

namespace bench {

namespace {

device::Options scratchOptions(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    device::Options o;
    o.settingsPath = folder / "settings";
    o.tickSeed = 12345;
    return o;
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

}  // namespace

BenchDevice::BenchDevice()
    : folder_(std::filesystem::temp_directory_path() / ("morvathelquint-bench-" + std::to_string(getpid()))),
      device_(scratchOptions(folder_)) {
    device_.boot();
}

BenchDevice::~BenchDevice() {
    device_.teardown();
    // Passing an error code makes a failed removal report instead of throw; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// Registrations run during static initialisation, in no fixed order between files, so the list is
// built on first use.
std::vector<Pairing>& pairings() {
    static std::vector<Pairing> list;
    return list;
}

benchmark::internal::Benchmark* add(const std::string& name, void (*run)(benchmark::State&)) {
    return benchmark::RegisterBenchmark(name.c_str(), run)->ComputeStatistics("min", &minimum);
}

benchmark::internal::Benchmark* addFigure(const std::string& name, void (*run)(benchmark::State&),
                                          const std::string& floor, const std::string& what) {
    pairings().push_back(Pairing{name, floor, what});
    return add(name, run);
}

void clearAndCopy(std::size_t cleared, std::size_t copied) {
    hostMemset(BackBuffer, 0, uint32_t(cleared));
    benchmark::ClobberMemory();
    hostMemcpy(DisplayBuffer, BackBuffer, uint32_t(copied));
    benchmark::ClobberMemory();
}

void invertBytes(uint8_t* bytes, std::size_t count) {
    // A plain loop over one span, which the compiler turns into 16-byte steps.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = uint8_t(3 - bytes[i]);
    benchmark::ClobberMemory();
}

void invertDisplay() { invertBytes(DisplayBuffer, DisplayBytes); }

}  // namespace bench
