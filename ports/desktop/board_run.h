// A game for the hiscore board (--board URL): the ticket taken before the
// window opens, so the device boots with its seed and settings and the
// time-travel layer without its aids; the game recorded as it is played (an
// observer of the run); at its game over the run kept on disk and sent in a
// thread of its own, so the window never waits on the network. Runs kept by
// an earlier start that no board has answered for are sent too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "device/device.h"
#include "ports/common/board_client.h"
#include "ports/common/replay.h"
#include "ports/common/travel.h"

namespace desktop {

// Before the window opens: takes the ticket (a bounded wait), makes the
// config's seed the ticket's, its settings file the board run's own, and
// turns the aids off (rewind, states, slow motion, frame advance).
// Without a ticket the game is an ordinary one, and the reason is told.
void takeBoardTicket(Config& config);

class BoardRun : public ports::RunObserver {
public:
    // lasting: the window shows the notice until a key (the board's answer).
    using Tell = std::function<void(const std::string& message, const std::string& notice, bool failed, bool lasting)>;
    // Before the device boots: the settings file made what the ticket says;
    // the runs kept unsent start on their way.
    BoardRun(const BoardSetup& setup, const std::filesystem::path& settingsPath);
    // Ends what is under way at once: a run not yet answered stays kept.
    ~BoardRun();
    BoardRun(const BoardRun&) = delete;
    BoardRun& operator=(const BoardRun&) = delete;

    // The game being played is the board's.
    bool live() const { return live_; }
    void key(uint64_t ticks, uint16_t kind, uint16_t code) override;
    // After the device's clock moved: follows the game to its game over.
    void look(device::Device& device, uint64_t ticks);
    // In the window's loop: what there is to tell since the last call.
    void tellNews(const Tell& tell);

private:
    struct News {
        std::string message, notice;
        bool failed = false, lasting = false;
    };
    void news(std::string message, std::string notice, bool failed, bool lasting = false);
    void end(const std::string& why);
    void keep(uint64_t ticks);
    void send(const std::filesystem::path& file);
    void work();

    const BoardSetup& setup_;
    board::Client client_;
    bool live_ = false, playing_ = false;
    ports::Replay replay_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::filesystem::path> queue_;
    std::vector<News> news_;
    bool stop_ = false, sending_ = false;
    std::thread worker_;  // last: it starts once everything it uses is there
};

}  // namespace desktop
