// Rewind, fast-forward, slow motion and save states for the page, through the
// layer every port shares: they work on the system from outside, so a run
// that uses none of them is frame for frame what it was. A rewind cuts the
// run's replay back to the tick shown; a loaded state ends it.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "states.h"

namespace {

// Taken by web_state_bytes, copied out by web_state_save; or why none was taken.
std::vector<uint8_t> Snapshot;
std::string Refused;

}  // namespace

extern "C" {

// A control holding fast-forward (0), slow motion (1) or rewind (2) down or
// letting go, by source as web_press; returns "" or why it was refused.
EMSCRIPTEN_KEEPALIVE const char* web_hold(uint32_t what, uint32_t group, uint32_t part, int32_t down) {
    ports::Travel* run = web::travel();
    if (!run || what > 2) return web::text("");
    const ports::Hold hold = what == 0 ? ports::Hold::Fast : what == 1 ? ports::Hold::Slow : ports::Hold::Rewind;
    return web::text(run->hold(hold, ports::HeldKeys::source(group, part), down != 0));
}
EMSCRIPTEN_KEEPALIVE void web_release_holds() {
    if (ports::Travel* run = web::travel()) run->releaseHolds();
}
// What time travel does now: 0 nothing, 1 rewind, 2 fast-forward, 3 slow motion.
EMSCRIPTEN_KEEPALIVE int32_t web_travel() {
    const ports::Travel* run = web::travel();
    if (!run) return 0;
    if (run->holding(ports::Hold::Rewind)) return 1;
    return run->holding(ports::Hold::Fast) ? 2 : run->holding(ports::Hold::Slow) ? 3 : 0;
}

// One step back, as holding rewind takes; 0 when no older tick is kept (or rewind is refused).
EMSCRIPTEN_KEEPALIVE int32_t web_rewind() {
    ports::Travel* run = web::travel();
    return run && run->aids() && !run->playing() && run->stepBack();
}

// Frame advance while paused: one tick; returns "" or why it was refused.
EMSCRIPTEN_KEEPALIVE const char* web_step() {
    ports::Travel* run = web::travel();
    if (!run) return web::text("");
    run->setPaused(true);
    return web::text(run->frameAdvance());
}

// The running system's snapshot, for a save state: its size (0: none, see
// web_state_save for why), then the bytes into a buffer of that size.
EMSCRIPTEN_KEEPALIVE uint32_t web_state_bytes() {
    ports::Travel* run = web::travel();
    Refused = run ? run->saveState(Snapshot) : "the game is not running";
    if (!Refused.empty()) Snapshot.clear();
    return uint32_t(Snapshot.size());
}
// Copies the snapshot web_state_bytes took; returns "" or why there is none.
EMSCRIPTEN_KEEPALIVE const char* web_state_save(uint8_t* out) {
    std::copy(Snapshot.begin(), Snapshot.end(), out);
    return web::text(Refused);
}

// Restores the snapshot of size bytes at bytes; returns "" or why not (the run is then as it was).
EMSCRIPTEN_KEEPALIVE const char* web_state_load(const uint8_t* bytes, uint32_t size) {
    ports::Travel* run = web::travel();
    if (!run) return web::text("the game is not running");
    return web::text(run->loadState({bytes, size}));
}

// Back to the game the last load replaced, once; returns "" or why not.
EMSCRIPTEN_KEEPALIVE const char* web_state_undo() {
    ports::Travel* run = web::travel();
    if (!run) return web::text("the game is not running");
    return web::text(run->undoLoad());
}

}  // extern "C"
