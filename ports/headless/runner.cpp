#include "ports/headless/runner.h"

#include <algorithm>

#include "ports/common/frame_hash.h"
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
