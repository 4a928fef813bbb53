// What a headless run writes: the last frame as a PNG or raw bytes, the state
// dump, and the outputs that grow with the run (the display after every tick,
// a hash line for every frame), streamed as the run goes so that memory stays
// flat however long it lasts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/device.h"
#include "ports/common/files.h"
#include "ports/common/palette.h"
#include "ports/headless/runner.h"

namespace headless {

struct OutputRequest {
    std::string png;
    int scale = 4;
    const ports::Palette* palette = &ports::defaultPalette();
    std::string raw;  // "-": standard output, as for the others but the PNG
    bool everyTick = false;
    bool hash = false;
    std::string hashFrames;
    std::string dump;
};

class Outputs {
public:
    explicit Outputs(OutputRequest request) : request_(std::move(request)) {}
    // Before the run: refuses a run whose streamed output cannot fit where it
    // goes (usage error), then opens the streamed outputs. The message, if any.
    std::optional<std::string> refusal(uint32_t ticks) const;
    std::optional<std::string> start();
    // Hooks the streamed outputs into the run's options.
    void attach(RunOptions& options);
    // After the run: writes the rest, prints the hash, reports every failure
    // (settings not saved among them). Returns the exit status, 0 or 1.
    int finish(const RunResult& result);

private:
    OutputRequest request_;
    std::unique_ptr<ports::OutputFile> everyTick_, hashFrames_;
};

}  // namespace headless
