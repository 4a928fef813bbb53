// What the benchmarks share: a booted device, the pairing of each figure with
// the floor it is held against, and the registration that keeps the minimum of
// repeated runs (the figure least disturbed by other work on the machine).
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/device.h"

namespace bench {

// A booted device whose settings file lives in a scratch folder.
class BenchDevice {
public:
    BenchDevice();
    ~BenchDevice();
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    device::Device& device() { return device_; }
    std::size_t allocations() const { return device_.heap().allocations; }

private:
    std::filesystem::path folder_;
    device::Device device_;
};

struct Pairing {
    std::string figure;  // a benchmark's name
    std::string floor;   // the benchmark it is held against
    std::string what;    // one line for the summary
};

std::vector<Pairing>& pairings();

// Registers a benchmark with the minimum among the aggregates.
benchmark::internal::Benchmark* add(const std::string& name, void (*run)(benchmark::State&));
// Registers a figure and remembers its floor.
benchmark::internal::Benchmark* addFigure(const std::string& name, void (*run)(benchmark::State&),
                                          const std::string& floor, const std::string& what);

// Puts the world in the typical frame's scene (8 UFOs, a volley in flight).
void setTypicalGame();

// Memory-speed floors, on the device's display memory.
// Sets n bytes and copies m bytes: the least traffic a game frame makes.
void clearAndCopy(std::size_t cleared, std::size_t copied);
// Turns every byte v into 3 - v.
void invertBytes(uint8_t* bytes, std::size_t count);
void invertDisplay();

}  // namespace bench
