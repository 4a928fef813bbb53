// The entry point, the method tables and the hook orders, seen from the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "device/device.h"
#include "frontend/frontend.h"
#include "shell/shell.h"
#include "support.h"

namespace {

TEST(Shell, MethodTableReplacesPaintKeyAndTeardownOnly) {
    test::Workspace ws;
    device::Device dev(ws.options());
    dev.enableTrace(true);
    // The host's own table, as hostViewConstruct installs it.
    HostView probe{};
    hostViewConstruct(&probe, nullptr, hostViewContext());
    const HostViewMethods host = *probe.methods;

    dev.boot();
    const HostViewMethods* game = dev.view()->methods;
    for (int slot = 0; slot < HostViewSlotCount; ++slot) {
        EXPECT_EQ(game->slots[slot].adjustment, host.slots[slot].adjustment) << slot;
        if (slot == HostViewSlotPaint || slot == HostViewSlotKey || slot == HostViewSlotTeardown) continue;
        EXPECT_EQ(game->slots[slot].code, host.slots[slot].code) << slot;
    }
    EXPECT_EQ(game->slots[HostViewSlotPaint].code, reinterpret_cast<HostCode>(&paintHook));
    EXPECT_EQ(game->slots[HostViewSlotKey].code, reinterpret_cast<HostCode>(&keyHook));
    EXPECT_EQ(game->slots[HostViewSlotTeardown].code, reinterpret_cast<HostCode>(&teardownHook));
    dev.teardown();
}

}  // namespace
