// One run of the game in the window: the device, its clock, the player's keys
// and the port's commands around it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "app.h"
#include "controllers.h"
#include "device/device.h"
#include "input.h"
#include "ports/common/files.h"
#include "ports/common/pacing.h"
#include "ports/common/replay.h"
#include "ports/common/rewind.h"
#include "screen.h"
#include "shots.h"
#include "states.h"
#include "window.h"

namespace desktop {

class Session {
public:
    Session(const Config& config, const volatile std::sig_atomic_t& stop);
    int run();

private:
    using Clock = std::chrono::steady_clock;

    static device::Options deviceOptions(const Config& config, uint32_t seed);
    // The loop's pieces (session.cpp).
    void openWindow();
    void updateClock();
    bool running() const { return !focusPaused() && !userPaused_ && rewindSources_.empty(); }
    bool focusPaused() const { return config_.pauseOnFocusLoss && (!focused_ || minimised_); }
    void syncPacer();
    void advanceClock();
    void advanceBy(uint32_t ms);
    void stepOneTick();
    void wait();
    void send(uint16_t kind, uint16_t code);
    void deliver(uint16_t kind, uint16_t code);
    void tell(const std::string& message, const std::string& notice, bool failed);
    void reportFileProblems();
    void writeStats();
    uint64_t realMs() const;
    static int64_t realUs();

    // Keys, buttons and commands (commands.cpp).
    void handle(const SDL_Event& event);
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    void windowEvent(const SDL_WindowEvent& window);
    void command(uint64_t source, Command command, bool pressed, bool repeat);
    void setPaused(bool paused);
    bool backPausesFirst(uint16_t code);
    std::string pausedSign();
    void cycleLook(bool palette);

    // Rewind and save states (travel.cpp).
    void remember();
    void rewind(uint64_t source, bool pressed);
    void rewindStep();
    std::string restore(std::span<const uint8_t> snapshot);
    void matchHeldKeys();
    void logFrame();
    void saveState();
    void loadState();
    void changeSlot(int by);

    const Config& config_;
    const volatile std::sig_atomic_t& stop_;
    uint32_t seed_;
    device::Device device_;
    Input input_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Screen> screen_;
    Controllers controllers_;
    Shots shots_;
    ports::LogFile eventLog_, hashLog_;
    std::optional<ports::ReplayPlayer> player_;
    std::optional<ports::ReplayRecorder> recorder_;

    // The clock: the pacer's host time runs faster while fast-forwarding.
    ports::Pacer pacer_;
    int64_t lastRealUs_ = 0, hostUs_ = 0;
    uint32_t lastTickMs_ = 0;
    uint64_t ticks_ = 0;
    std::set<uint64_t> fastSources_;  // the sources holding fast-forward down
    std::set<uint64_t> swallowed_;    // keys whose press did something else (Escape that paused)

    // The last ticks, newest first, and the slots.
    ports::RewindRing ring_;
    std::vector<uint8_t> snapshot_;
    uint64_t rememberedTick_ = UINT64_MAX;
    std::set<uint64_t> rewindSources_;  // the sources holding rewind down
    int64_t nextRewindUs_ = 0;
    States states_;
    int slot_ = 0;
    bool painted_ = false, quit_ = false, focused_ = true, minimised_ = false, userPaused_ = false;
    std::size_t fileProblemsTold_ = 0;
    std::optional<Clock::time_point> firstShown_;
    std::vector<Clock::time_point> tickTimes_;
    // For the stats too: each key event sent to the device (kind, code), each present's start and end.
    std::vector<std::tuple<Clock::time_point, uint16_t, uint16_t>> keyTimes_;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> presentTimes_;
};

}  // namespace desktop
