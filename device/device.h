// The emulated handheld: implements the host operations of src/host/host.h and
// gives ports a single-threaded, deterministic driver. Same seed, settings file
// and event sequence give the same displays, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"

namespace device {

// What the device loads: the image's executable header and its entry point.
struct Program {
    const uint8_t* header = nullptr;
    HostView* (*entry)(LaunchObject*) = nullptr;
};

// The system this repository builds.
inline Program systemProgram() { return Program{ProgramHeader, &programEntry}; }

struct Options {
    std::filesystem::path settingsPath;  // handed over in the launch object
    bool launchObject = true;            // false: the entry point receives null
    uint32_t tickSeed = 0;               // the value hostTickCount designates
};

struct HeapStats {
    std::size_t liveBlocks = 0;
    std::size_t liveBytes = 0;
    std::size_t allocations = 0;  // blocks ever allocated
};

using Display = std::span<const uint8_t, DisplayBytes>;

class Device {
public:
    explicit Device(Options options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Reads the header, calls the entry point with the launch object.
    void boot(const Program& program = systemProgram());
    // Delivers one key event through the view's key operation, then runs any
    // paint it requested. Returns the key operation's result.
    int32_t key(uint16_t kind, uint16_t code);
    // Advances the clock, firing each due timer expiry and the paint it requests, in order.
    void advance(uint32_t milliseconds);
    // Advances to the next timer expiry and fires it (no-op when none is armed).
    void tick();
    // Tears the view down through its method table.
    void teardown(int32_t how = 0);

    bool running() const;
    // The view the entry point returned; null before boot and after teardown.
    HostView* view() const;
    Display display() const;
    uint8_t* displayMemory();
    uint32_t now() const;
    uint64_t paints() const;
    HeapStats heap() const;
    // The title field of the executable header, without its padding.
    std::string title() const;
    // Called after each paint with the display as the paint left it.
    void onPaint(std::function<void(Display)> observer);

    // A log of host-side events ("base-paint", "timer-release", "free 200", ...)
    // for tests of call orders; off unless enabled.
    void enableTrace(bool on);
    const std::vector<std::string>& trace() const;
    void note(std::string event);

    struct State;
    State& state();

private:
    std::unique_ptr<State> state_;
};

}  // namespace device
