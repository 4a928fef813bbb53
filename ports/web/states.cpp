// Rewind and save states for the page, on the device's whole-system
// snapshots. They work on the system from outside: a run that uses neither is
// frame for frame what it was. A restored run is no longer one replay, so the
// page's recording stops at the first restore.
#include <emscripten/emscripten.h>

#include <optional>
#include <string>
#include <vector>

#include "ports/common/rewind.h"
#include "states.h"

namespace {

// A snapshot every third tick, the last 30 seconds of play, in the ring every
// port keeps (each older snapshot as its difference from the next: some 6 MB
// would hold them whole).
constexpr uint32_t RewindEvery = 3, RewindDepth = 334;
constexpr std::size_t RewindBudget = 4 << 20;

std::optional<ports::RewindRing> Ring;
uint32_t SinceLast = 0;
std::vector<uint8_t> Snapshot;

device::Device* Device = nullptr;
web::Restored OnRestore;

void restoring(bool after) {
    if (OnRestore) OnRestore(after);
}

}  // namespace

namespace web {

void attachStates(device::Device* device, Restored onRestore) {
    Device = device;
    OnRestore = std::move(onRestore);
    if (Ring) Ring->clear();
    SinceLast = 0;
}

void afterTick() {
    if (!Device || !Device->running() || ++SinceLast < RewindEvery) return;
    SinceLast = 0;
    // The ring's memory is taken once, at the first snapshot.
    if (!Ring) Ring.emplace(RewindBudget, RewindDepth);
    Snapshot.resize(Device->snapshotBytes());
    Device->saveSnapshot(Snapshot);
    Ring->push(Snapshot, {});
}

}  // namespace web

extern "C" {

// One step back: the newest snapshot is restored and dropped. 0 when none is left.
EMSCRIPTEN_KEEPALIVE int32_t web_rewind() {
    if (!Device || !Ring || Ring->depth() == 0) return 0;
    restoring(false);
    if (!Device->restoreSnapshot(Ring->newest()).empty()) return 0;
    if (!Ring->pop()) Ring->clear();
    SinceLast = 0;
    restoring(true);
    return 1;
}

// The running system's snapshot into a buffer of web_state_bytes() bytes.
EMSCRIPTEN_KEEPALIVE uint32_t web_state_bytes() { return Device && Device->running() ? uint32_t(Device->snapshotBytes()) : 0; }
EMSCRIPTEN_KEEPALIVE void web_state_save(uint8_t* out) { Device->saveSnapshot({out, Device->snapshotBytes()}); }

// Restores the snapshot of size bytes at bytes; returns "" or why not (the run is then as it was).
EMSCRIPTEN_KEEPALIVE const char* web_state_load(const uint8_t* bytes, uint32_t size) {
    if (!Device) return web::text("the game is not running");
    restoring(false);
    std::string problem = Device->restoreSnapshot({bytes, size});
    if (problem.empty()) {
        if (Ring) Ring->clear();
        SinceLast = 0;
        restoring(true);
    }
    return web::text(std::move(problem));
}

}  // extern "C"
