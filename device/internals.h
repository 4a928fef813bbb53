// The device's internals (its heap, files, display, view, timer and keys held),
// shared by its host-operation files; the system's own state is its state map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/device.h"

namespace device {

struct OpenFile {
    std::filesystem::path path;
    int32_t mode = 0;
    bool valid = false;  // a failed open reads nothing and drops writes
    std::vector<uint8_t> data;
    std::size_t position = 0;
};

struct Device::Internals {
    Options options;
    Program program;
    LaunchObject launch{};
    std::string launchPath;

    // Heap: the system allocates a few tables at boot, so an ordered map is
    // enough (and the page's module has no hash table code to carry).
    struct Block {
        std::unique_ptr<uint8_t[]> memory;
        std::size_t bytes = 0;
    };
    std::map<void*, Block> blocks;
    std::size_t liveBytes = 0;
    std::size_t allocations = 0;

    // Files.
    std::map<HostFile, OpenFile> files;
    HostFile nextHandle = 1;
    std::vector<std::string> fileProblems;

    // Display and seed.
    std::array<uint8_t, DisplayBytes> display{};
    uint32_t tickValue = 0;

    // View.
    HostView* view = nullptr;
    bool paintPending = false;
    uint64_t paints = 0;
    std::function<void(Display)> paintObserver;

    // Keys pressed and not released, as key events came in; the handheld's codes are below 128.
    std::array<uint64_t, 2> held{};
    uint64_t fileSaves = 0;
    bool lockHeld = false;  // the store lock, between hostFileLock and hostFileUnlock
    std::string movedPath;  // the settings file's text after moveSettings, which the system holds
    // The program's state map in a word, and the bytes a snapshot of it takes; set at boot.
    uint32_t stateLayout = 0;
    std::size_t snapshotBytes = 0;

    // Timer.
    HostTimer* timer = nullptr;
    bool timerArmed = false;
    bool timerReleased = false;
    uint32_t timerPeriod = 0;
    uint64_t timerDue = 0;
    uint64_t now = 0;

    bool tracing = false;
    std::vector<std::string> trace;
};

// The device whose host operations are live; the system calls free functions.
Device::Internals& active();
Device* activeDevice();

constexpr uint32_t ProgramHeaderTag = 0x20010000u;

// Sets stateLayout and snapshotBytes for the program about to boot.
void measureStateMap(Device::Internals& s);

}  // namespace device
