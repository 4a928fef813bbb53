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
    // A view built straight by the host gives the reference table; the table is copied, so the
    // comparison does not rest on probe's pointer.
    hostViewConstruct(&probe, nullptr, hostViewContext());
    const HostViewMethods host = *probe.methods;

    dev.boot();
    const HostViewMethods* game = dev.view()->methods;
    for (int slot = 0; slot < HostViewSlotCount; ++slot) {
        // The adjustment is compared before the skip, so the three replaced slots must keep the
        // host's adjustment too.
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

namespace {

std::size_t countOf(const std::vector<std::string>& trace, const std::string& event) {
    return std::size_t(std::count(trace.begin(), trace.end(), event));
}

TEST(Shell, TimerClientReachesTheGameViewAfterTheAdjustment) {
    test::Workspace ws;
    device::Device dev(ws.options());
    dev.boot();
    auto* view = reinterpret_cast<GameView*>(dev.view());
    const HostTimerClientMethods* client = view->timerClient.methods;
    EXPECT_EQ(client->interfaceOffset, GameViewTimerClientOffset);
    EXPECT_EQ(client->zero, 0);
    for (const auto& slot : client->slots) {
        // A caller that holds just the timer client's address goes through this table; adding the
        // adjustment must turn that address back into the view's, or the hooks would work on the
        // wrong address.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&view->timerClient) + slot.adjustment, reinterpret_cast<uint8_t*>(view));
    }
    EXPECT_EQ(client->slots[0].code, reinterpret_cast<HostCode>(&tickHook));
    EXPECT_EQ(client->slots[1].code, reinterpret_cast<HostCode>(&teardownHook));
    EXPECT_EQ(view->timer.client, &view->timerClient);
    dev.teardown();
}

TEST(Shell, EveryTickPaintsOnceAfterTheHostsOwnPaint) {
    test::Workspace ws;
    device::Device dev(ws.options());
    dev.enableTrace(true);
    dev.boot();
    EXPECT_EQ(dev.paints(), 0u) << "no paint at boot";
    // Paints come once per 30 units of time: none at 29, the first at 30, and 270 more bring the
    // total to 10.
    dev.advance(29);
    EXPECT_EQ(dev.paints(), 0u);
    dev.advance(1);
    EXPECT_EQ(dev.paints(), 1u);
    dev.advance(30 * 9);
    EXPECT_EQ(dev.paints(), 10u);
    EXPECT_EQ(countOf(dev.trace(), "base-paint"), 10u);
    dev.teardown();
}

TEST(Shell, EveryKeyEventReachesTheHostsKeyOperation) {
    test::Workspace ws;
    device::Device dev(ws.options());
    dev.enableTrace(true);
    dev.boot();
    struct Event {
        uint16_t kind, code;
    };
    // The list mixes kinds 999 and 0 with the named ones: the hook must pass an event on even when
    // its kind is unknown, so the count is 6.
    const Event events[] = {{KeyEventPress, 53}, {KeyEventRelease, 53}, {KeyEventPressAlt, 86},
                            {999, 0},           {KeyEventPress, 200},   {0, 11}};
    for (const Event& e : events) EXPECT_EQ(dev.key(e.kind, e.code), 0);
    EXPECT_EQ(countOf(dev.trace(), "base-key"), std::size(events));
    dev.teardown();
}

TEST(Shell, TeardownReleasesTheTimerStoresThenHandsOverAndFreesTheTablesLast) {
    test::Workspace ws;
    device::Device dev(ws.options());
    dev.boot();
    dev.advance(300);
    // Tracing starts after the 300 units of play, so that at, which finds the first match, is not
    // misled by events from boot or play.
    dev.enableTrace(true);
    dev.teardown();
    const auto& t = dev.trace();
    // A missing event gives t.size(), which is not below any position, so it fails as the left
    // side of a comparison.
    auto at = [&](const std::string& event) {
        return std::size_t(std::find(t.begin(), t.end(), event) - t.begin());
    };
    const std::string blockFree = "free " + std::to_string(MethodBlockBytes);
    ASSERT_LT(at("timer-release"), t.size());
    EXPECT_LT(at("timer-release"), at("open 8"));
    EXPECT_LT(at("close"), at("free 200"));
    EXPECT_LT(at("free 200"), at("free 256"));
    EXPECT_LT(at("free 256"), at("base-teardown"));
    EXPECT_LT(at("base-teardown"), at(blockFree));
    // The teardown hook is reached through the tables in this block, so the block has to outlive
    // the calls made from them.
    EXPECT_EQ(t.back(), blockFree);
    EXPECT_EQ(dev.heap().liveBlocks, 0u);
    const uint64_t paints = dev.paints();
    // 3000 units would bring 100 more paints if the timer still ran.
    dev.advance(3000);
    EXPECT_EQ(dev.paints(), paints) << "no tick after the timer's release";
}

}  // namespace
