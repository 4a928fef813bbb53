// One headless run: boot the system on a device, deliver the scripted keys
// between ticks, snapshot the state after the last tick, tear the view down.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/device.h"
#include "ports/headless/script.h"

namespace headless {

struct RunOptions {
    device::Options device;
    uint32_t ticks = 0;
    std::vector<KeyEvent> events;  // in delivery order (see orderEvents)
    bool hashEveryFrame = true;    // fill RunResult::frames (a frame's hash costs more than its tick)
    std::function<void(uint32_t tick, device::Display)> onFrame;  // sees every painted frame
    std::function<void(uint32_t tick, device::Display)> onTick;   // sees the display after each tick
    // A snapshot restored after boot, before the first tick; an empty one is
    // refused like any other that is not a snapshot.
    std::optional<std::vector<uint8_t>> loadState;
    bool saveState = false;  // fill RunResult::savedState after the last tick
};

struct Frame {
    uint32_t tick;  // ticks run when the frame was painted
    uint64_t hash;
};

struct RunResult {
    std::string title;
    std::array<uint8_t, DisplayBytes> display{};  // the last frame
    std::vector<Frame> frames;
    nlohmann::ordered_json state;  // taken after the last tick and its events
    device::HeapStats heapAfterTeardown;
    std::vector<std::string> fileProblems;
    std::string loadProblem;          // why loadState was refused; nothing ran then
    std::vector<uint8_t> savedState;  // the snapshot after the last tick and its events
};

RunResult run(const RunOptions& options);

}  // namespace headless
