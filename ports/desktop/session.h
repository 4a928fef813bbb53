// One run of the game in the window: the device on the time-travel layer, the
// window and its screen, the player's keys and controllers, and the port's
// commands around it. The clock, rewind, slow motion and the replay are the
// layer's (ports/common/travel.h); the test logs watch it (run_log.h).
#pragma once

#include <SDL.h>

#include <csignal>
#include <memory>
#include <optional>
#include <set>

#include "app.h"
#include "board_run.h"
#include "controllers.h"
#include "device/device.h"
#include "ports/common/save_state.h"
#include "ports/common/store_lock.h"
#include "ports/common/travel.h"
#include "run_log.h"
#include "screen.h"
#include "screenshots.h"
#include "state_files.h"
#include "window.h"

namespace desktop {

class Session {
public:
    Session(const Config& config, const volatile std::sig_atomic_t& stop);
    int run();

private:
    static device::Options deviceOptions(const Config& config, uint32_t seed, device::StoreLock& lock);
    // The loop's pieces (session.cpp).
    void openWindow();
    bool focusPaused() const { return config_.pauseOnFocusLoss && (!focused_ || minimised_); }
    void wait();
    void tell(const std::string& message, const std::string& notice, bool failed, bool lasting = false);
    void reportFileProblems();
    bool replayOver();
    int finish();

    // Keys, buttons and commands (commands.cpp).
    void handle(const SDL_Event& event);
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    void windowEvent(const SDL_WindowEvent& window);
    void command(uint64_t source, Command command, bool pressed, bool repeat);
    void status(const std::string& text);
    bool backPausesFirst(uint16_t code);
    std::string pausedSign();
    void cycleLook(bool palette);

    // The state slots on disk (travel.cpp).
    void saveState();
    void loadState();
    void undoLoad();
    void changeSlot(int by);
    std::string slotAbout();

    // The game left in progress at a quit, offered at the next start (resume.cpp).
    void keepLeftGame();
    void offerLeftGame();
    bool answerLeftGame(uint16_t code);
    std::string offerSign() const;

    // The window's side of the run: its screen and a GIF get the frames; the replay's end is told.
    struct Shown : ports::RunObserver {
        Session& session;
        explicit Shown(Session& s) : session(s) {}
        void frame(uint64_t ticks, device::Display display, bool jumped) override;
        bool replayOver() override { return session.replayOver(); }
    };

    const Config& config_;
    const volatile std::sig_atomic_t& stop_;
    uint32_t seed_;
    ports::SettingsLock storeLock_;  // before the device, which stores under it until its teardown
    device::Device device_;
    ports::Travel travel_;
    RunLog log_;
    Shown shown_{*this};
    std::unique_ptr<Window> window_;
    std::unique_ptr<Screen> screen_;
    Controllers controllers_;
    Screenshots screenshots_;
    StateFiles states_;
    std::unique_ptr<BoardRun> board_;  // a game for the hiscore board, and the runs kept for one
    std::optional<ports::SavedState> offered_;  // the game left at the last quit, until the player answers
    std::set<uint64_t> swallowed_;  // keys whose press did something else (Escape that paused)
    bool quit_ = false, focused_ = true, minimised_ = false;
    std::size_t fileProblemsTold_ = 0;
};

}  // namespace desktop
