#include "ports/headless/runner.h"

#include <algorithm>

#include "ports/common/frame_hash.h"
#include "ports/common/held_keys.h"
#include "ports/headless/state_dump.h"

namespace headless {

RunResult run(const RunOptions& options) {
    RunResult result;
    // One frame a tick: reserved, so that no tick of a run of ordinary length
    // allocates. Longer runs stream their frames (onFrame) instead.
    if (options.hashEveryFrame) result.frames.reserve(std::min<std::size_t>(std::size_t(options.ticks) + 1, 1u << 20));
    device::Device dev(options.device);
    uint32_t ticksRun = 0;
    dev.onPaint([&](device::Display d) {
        if (options.hashEveryFrame) result.frames.push_back({ticksRun, ports::frameHash(d)});
        if (options.onFrame) options.onFrame(ticksRun, d);
    });
    dev.boot();
    result.title = dev.title();
    if (options.loadState) {
        result.loadProblem = dev.restoreSnapshot(*options.loadState);
        if (!result.loadProblem.empty()) return result;
        // The key script goes on from the keys the snapshot's run held (a run
        // cut by a snapshot plays as the whole run); the game is brought to them.
        ports::HeldKeys script([](uint16_t, uint16_t) {});
        for (uint16_t code = 1; code < 128; ++code)
            if (dev.keyHeld(code)) script.press(ports::HeldKeys::source(0, code), code);
        ports::matchHeldKeys(dev, script, [&](uint16_t kind, uint16_t code) { dev.key(kind, code); });
    }
    auto next = options.events.begin();
    for (;;) {
        for (; next != options.events.end() && next->tick <= ticksRun; ++next) dev.key(next->kind, next->code);
        if (ticksRun == options.ticks) break;
        ++ticksRun;  // the paint of tick k is frame k
        dev.tick();
        if (options.onTick) options.onTick(ticksRun, dev.display());
    }
    const device::Display last = dev.display();
    std::copy(last.begin(), last.end(), result.display.begin());
    result.state = systemState(dev);
    if (options.saveState) result.savedState = dev.snapshot();
    dev.teardown();
    result.heapAfterTeardown = dev.heap();
    result.fileProblems = dev.fileProblems();
    return result;
}

}  // namespace headless
