// No frame and no key event allocates: not in the system, not in the device,
// not in the headless runner. Every operator new of this program is counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "device/device.h"
#include "frontend/frontend.h"
#include "store/settings.h"
#include "ports/common/palette.h"
#include "ports/headless/runner.h"
#include "ports/headless/script.h"
#include "support.h"

namespace {
std::atomic<std::size_t> News{0};
}

void* operator new(std::size_t size) {
    ++News;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++News;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A game over that enters a hiscore stores the settings at once, which is a
// save, not a frame: with hiscores no run can beat, the frames are all there is.
void unbeatableHiscores() {
    for (uint32_t& h : Settings.hiscores) h = UINT32_MAX;
}

// Ten minutes of play: intro, title, menu, games, game overs and new games.
std::vector<headless::KeyEvent> longGame() {
    std::ifstream in(MORVATHELQUINT_LONG_GAME);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::vector<headless::KeyEvent> events;
    EXPECT_FALSE(headless::parseScript(text, "long-game.keys", events).has_value());
    EXPECT_GT(events.size(), 1000u);
    headless::orderEvents(events);
    return events;
}

TEST(Allocation, NoTickPaintOrKeyEventAllocatesOnTheDevice) {
    const auto events = longGame();
    test::Workspace ws;
    device::Device dev(ws.options(7));
    uint64_t paintsSeen = 0;
    dev.onPaint([&](device::Display) { ++paintsSeen; });
    dev.boot();
    unbeatableHiscores();
    const std::size_t before = News;
    bool sawGame = false, sawGameOver = false;
    auto next = events.begin();
    for (uint32_t tick = 0; tick < 20'000; ++tick) {
        for (; next != events.end() && next->tick <= tick; ++next) dev.key(next->kind, next->code);
        dev.tick();
        sawGame |= screenState == Game;
        sawGameOver |= screenState == GameOver;
    }
    EXPECT_EQ(News - before, 0u) << "operator new calls during 20,000 ticks";
    EXPECT_TRUE(sawGame && sawGameOver) << "the script plays games to their end";
    EXPECT_EQ(paintsSeen, 20'000u);
    dev.teardown();
}

TEST(Allocation, AColourFrameIntoTheCallersMemoryAllocatesNothing) {
    test::Workspace ws;
    device::Device dev(ws.options(3));
    dev.boot();
    for (int k = 0; k < 100; ++k) dev.tick();
    static std::array<uint8_t, ports::RgbaFrameBytes> frame;
    for (const auto& palette : ports::palettes()) {
        const std::size_t before = News;
        ports::toRgba(dev.display(), palette, frame);
        EXPECT_EQ(News - before, 0u) << palette.name;
        const auto expected = ports::toRgba(dev.display(), palette);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin(), frame.end())) << palette.name;
    }
    dev.teardown();
}

// The runner's allocations do not grow with the ticks it runs.
TEST(Allocation, TheHeadlessRunnerAllocatesNothingPerTick) {
    const auto events = longGame();
    test::Workspace ws;
    auto allocationsFor = [&](uint32_t ticks) {
        std::filesystem::remove(ws.settings());
        headless::RunOptions options;
        options.device = ws.options(7);
        options.ticks = ticks;
        options.onFrame = [](uint32_t tick, device::Display) {
            if (tick == 1) unbeatableHiscores();
        };
        for (const auto& e : events)
            if (e.tick <= ticks) options.events.push_back(e);
        const std::size_t before = News;
        const auto result = headless::run(options);
        EXPECT_EQ(result.frames.size(), ticks);
        return News - before;
    };
    // Both runs end in a game, so that the state dumps have the same shape.
    const std::size_t shorter = allocationsFor(2'000), longer = allocationsFor(19'000);
    EXPECT_EQ(longer, shorter);
}

}  // namespace

#ifdef MORVATHELQUINT_LIBRETRO
#include "libretro/linked_core.h"

// The libretro core linked in, driven by a frontend of a few lines: no frame
// allocates, whatever the controls do, and neither does a save state. Only the
// frames in which the system stores its settings (a game over, the options
// left) do: the device's file read and save, outside the game.
namespace {

TEST(Allocation, NoLibretroFrameOrSaveStateAllocates) {
    test::Workspace ws;
    ASSERT_TRUE(linked::start(ws.path().string()));
    std::vector<uint8_t> state(retro_serialize_size());
    // Controls that change every few frames: fire, the eight directions, now and
    // then select (into games) and rarely back (out of one).
    constexpr uint16_t Fire = 1 << RETRO_DEVICE_ID_JOYPAD_A, Start = 1 << RETRO_DEVICE_ID_JOYPAD_START,
                       Back = 1 << RETRO_DEVICE_ID_JOYPAD_SELECT;
    uint32_t random = 12345;
    bool sawGame = false, sawGameOver = false;
    std::size_t inFrames = 0, inStates = 0, saves = 0;
    for (int frame = 0; frame < 40'000; ++frame) {
        if (frame % 6 == 0) {
            random = random * 1103515245u + 12345u;
            const uint32_t r = random >> 16;
            linked::Pad = uint16_t((r & 0xF0) | (r & 1 ? Fire : 0));  // the D-pad is bits 4 to 7
            if (r % 16 == 3) linked::Pad = Start;
            if (r % 128 == 5) linked::Pad = Back;
        }
        // The system stores when a game ends and when the options screen is left;
        // the store reads the file, and writes it only when that changes it.
        const uint8_t screenBefore = screenState;
        std::size_t before = News;
        retro_run();
        const bool stored = (screenBefore == Game && screenState == GameOver) ||
                            (screenBefore == Options && screenState != Options);
        if (!stored)
            inFrames += News - before;
        else
            ++saves;
        before = News;
        bool stateDone = true;
        if (frame % 100 == 0) stateDone = retro_serialize(state.data(), state.size());
        if (frame % 100 == 50) stateDone = retro_unserialize(state.data(), state.size());
        EXPECT_TRUE(stateDone) << "frame " << frame;
        inStates += News - before;
        sawGame |= screenState == Game;
        sawGameOver |= screenState == GameOver;
    }
    EXPECT_EQ(inFrames, 0u) << "operator new calls in 40,000 frames but those that stored the settings";
    EXPECT_EQ(inStates, 0u) << "operator new calls in 400 save states and 400 loads";
    EXPECT_TRUE(sawGame && sawGameOver) << "the controls play games to their end";
    EXPECT_GT(saves, 0u);
    linked::stop();
}

}  // namespace
#endif
