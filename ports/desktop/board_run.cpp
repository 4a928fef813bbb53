/*
 * Plays one game against a board's ticket and gets the recorded run delivered. takeBoardTicket
 * must come before the BoardRun is built, since the constructor goes live only if the setup holds
 * a ticket. From then on key and look record and follow the game on the caller's thread, and keep
 * writes the finished run to the unsent folder and queues its path. A single worker thread takes
 * paths from that queue, submits them and moves answered runs to the sent folder. The mutex guards
 * what both threads touch: the queue, the news and the stop and sending flags.
 */
#include "board_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "paths.h"
#include "ports/common/board_rules.h"
#include "ports/common/files.h"
#include "ports/common/kept_run.h"
#include "ports/common/printable.h"

namespace desktop {

namespace {

// A busy board (503, 429) names when to come back; so many tries, each wait at most this long.
constexpr int BusyTries = 3;
constexpr uint32_t LongestBusyWaitSeconds = 60;

std::filesystem::path unsentFolder(const BoardSetup& s) { return s.runsFolder / "unsent"; }
std::filesystem::path sentFolder(const BoardSetup& s) { return s.runsFolder / "sent"; }

// board-run-20261220-215705-789c2409.replay: when, and which ticket.
std::string keptName(const std::string& ticket) {
    // UTC with the year first makes the names sort by time, which the constructor relies on to
    // send the oldest first.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char when[32];
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &utc);
    return "board-run-" + std::string(when) + "-" + ticket.substr(0, 8) + ".replay";
}

std::string sendLater(const BoardSetup& s, const std::filesystem::path& file) {
    return "it is sent at the next start with --board, or by: morvathelquint-board submit " + s.url + " " + file.string();
}

}  // namespace

void takeBoardTicket(Config& config) {
    // config.board must be set. The settings path is changed before the ticket is asked for, so it
    // stays changed when no ticket comes.
    BoardSetup& setup = *config.board;
    // The board's game starts from its own settings, never the player's hiscores.
    config.settingsPath.replace_filename("board-settings");
    const auto notForTheBoard = [&](const std::string& why) {
        config.configProblems.push_back("board: " + why + "; this game is not for the board");
    };
    auto got = board::Client(setup.url).ticket();
    if (auto* why = std::get_if<std::string>(&got)) return notForTheBoard(*why);
    board::TicketGrant& ticket = std::get<board::TicketGrant>(got);
    // Compared before anything is taken from the ticket: on another build the seed and the aids
    // stay as the player had them.
    if (ticket.build != board::thisBuild())
        return notForTheBoard("the board plays build " + ticket.build + ", this program is build " + board::thisBuild());
    config.seed = ticket.seed;
    config.aids = false;
    setup.ticket = std::move(ticket);
}

BoardRun::BoardRun(const BoardSetup& setup, const std::filesystem::path& settingsPath)
    : setup_(setup), client_(setup.url) {
    // live_ is set only once the ticket's settings are on disk; otherwise key and look do nothing
    // and the game goes unrecorded.
    if (setup.ticket) {
        if (auto problem = ports::restoreSettings(settingsPath, setup.ticket->settings)) {
            news("board: cannot prepare the board's settings: " + *problem + "; this game is not for the board",
                 "Board game not prepared", true);
        } else {
            live_ = true;
            replay_.seed = setup.ticket->seed;
            replay_.settings = setup.ticket->settings;
            news("Playing for the board at " + setup.url + " as " + setup.name, "Playing for the board", false);
        }
    }
    // The runs an earlier start kept, oldest first.
    std::vector<std::filesystem::path> kept;
    // With the error code a folder that does not exist yet gives an empty listing. Stepping to the
    // next entry can still throw, hence the catch; the names found up to then are still queued.
    try {
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(unsentFolder(setup), missing))
            if (entry.path().extension() == ".replay") kept.push_back(entry.path());
    } catch (const std::filesystem::filesystem_error& e) {
        news(std::string("board: the kept runs cannot all be listed: ") + e.what(), "Kept board runs not listed", true);
    }
    std::sort(kept.begin(), kept.end());
    queue_.assign(kept.begin(), kept.end());
    if (!kept.empty())
        news("board: sending " + std::to_string(kept.size()) + " kept run(s) from " + unsentFolder(setup).string(),
             "Sending kept runs to the board", false);
    // Started last: the queue is filled above without the lock, which is sound only while no other
    // thread runs.
    worker_ = std::thread([this] { work(); });
}

BoardRun::~BoardRun() {
    {
        // stop_ is set before the cancel, so a worker let go by it finds the flag and takes no
        // further run. Setting it under the lock means a worker about to wait cannot miss it.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    client_.cancel();
    wake_.notify_all();
    worker_.join();
    // After the join nothing else touches the news or the queue, so both are read without the
    // lock. News the window never showed goes to the terminal here.
    for (const News& n : news_) std::fprintf(n.failed ? stderr : stdout, "%s\n", ports::printable(n.message).c_str());
    if (const std::size_t left = queue_.size() + (sending_ ? 1 : 0))
        std::fprintf(stderr, "morvathelquint: board: %zu kept run(s) not sent before the end, in %s; %s\n", left,
                     ports::printable(unsentFolder(setup_).string()).c_str(), "they are sent at the next start with --board");
}

void BoardRun::key(uint64_t ticks, uint16_t kind, uint16_t code) {
    if (live_) replay_.events.push_back({uint32_t(ticks), kind, code});
}

// The board plays the run again and refuses what breaks its rules; a game
// that breaks one here is told at once rather than after it is sent.
void BoardRun::look(device::Device& device, uint64_t ticks) {
    // Goes from waiting for a game, to playing, to over or left. The options are checked once, at
    // the first look that finds a game. Game over is tested before leaving, so a finished run is
    // kept even if the device no longer counts as in game.
    if (!live_) return;
    if (!playing_) {
        if (!device.inGame()) return;
        if (!board::boardOptions(device.settingsInPlay())) return end("the options were changed from the board's");
        playing_ = true;
    } else if (device.onGameOver()) {
        keep(ticks);
    } else if (!device.inGame()) {
        end("the game was left before its game over");
    }
}

void BoardRun::end(const std::string& why) {
    live_ = false;
    news("board: " + why + "; this game is no longer for the board", "Not a board game any more", true);
}

// The run is on disk before it is sent: whatever becomes of the sending, it is not lost.
void BoardRun::keep(uint64_t ticks) {
    // Cleared first, so later looks cannot keep the same run twice and later keys are not added to
    // it.
    live_ = false;
    replay_.ticks = uint32_t(ticks);
    const std::filesystem::path file = unsentFolder(setup_) / keptName(setup_.ticket->id);
    std::error_code error;
    // The error is not looked at here: without the folder the write below fails and reports it.
    std::filesystem::create_directories(file.parent_path(), error);
    if (auto problem = ports::writeOutput(file, board::keptRunText(replay_, setup_.ticket->id, setup_.name), DurableOutput))
        return news("board: the run is not kept: " + *problem + "; it is not sent", "Board run not kept!", true);
    // Told before the path is queued, so this message comes ahead of whatever the worker says
    // about the run.
    news("Game over: the run is kept as " + file.string() + " and sent to the board", "Sending the run to the board", false);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(file);
    }
    wake_.notify_all();
}

void BoardRun::news(std::string message, std::string notice, bool failed, bool lasting) {
    // Takes the lock itself and the mutex is not recursive, so callers must not hold it.
    std::lock_guard lock(mutex_);
    news_.push_back({std::move(message), std::move(notice), failed, lasting});
}

void BoardRun::tellNews(const Tell& tell) {
    std::vector<News> told;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock and told outside it, so a slow callback does not hold up the
        // worker.
        told.swap(news_);
    }
    for (const News& n : told) tell(n.message, n.notice, n.failed, n.lasting);
}

void BoardRun::work() {
    for (;;) {
        std::filesystem::path file;
        {
            std::unique_lock lock(mutex_);
            // Waits for work or the end; stop_ is tested first, so paths still queued at the end
            // stay unsent on disk. The lock is dropped before sending, which lets keep and
            // tellNews go on meanwhile.
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            file = queue_.front();
            queue_.pop_front();
            sending_ = true;
        }
        // An exception leaving the thread's function would end the whole program, so it becomes
        // news and the next run gets its turn.
        try {
            send(file);
        } catch (const std::exception& e) {
            news("board: " + file.string() + " not sent: " + e.what() + "; " + sendLater(setup_, file),
                 "Board run kept, not sent", true);
        }
        std::lock_guard lock(mutex_);
        sending_ = false;
    }
}

void BoardRun::send(const std::filesystem::path& file) {
    std::string text;
    if (auto problem = ports::readInput(file.string(), text, false, board::MaxReplayBytes))
        return news("board: cannot read the kept run: " + *problem, "Kept board run unreadable", true);
    const board::KeptRun kept = board::readKeptRun(text);
    if (kept.ticket.empty() || kept.name.empty())
        return news("board: " + file.string() + " names no ticket or player; it is left where it is",
                    "Kept board run not sendable", true);
    board::RunAnswer answer;
    // Only a run not delivered, with a time to come back, is tried again. With three tries there
    // are at most two waits: a board asking for 300 seconds twice is waited for 60 and 60.
    for (int attempt = 1;; ++attempt) {
        answer = client_.submit(kept.ticket, kept.name, board::thisBuild(), text);
        if (answer.kind != board::RunAnswer::NotDelivered || !answer.retryAfterSeconds || attempt == BusyTries) break;
        const uint32_t wait = std::min(*answer.retryAfterSeconds, LongestBusyWaitSeconds);
        news("board: " + answer.reason + "; trying again in " + std::to_string(wait) + " s",
             "Board busy: again in " + std::to_string(wait) + " s", true);
        std::unique_lock lock(mutex_);
        // True only when stopping. A newly queued run also wakes this wait, but the predicate
        // sends it back to sleep for the time left.
        if (wake_.wait_for(lock, std::chrono::seconds(wait), [this] { return stop_; })) return;
    }
    if (client_.cancelled()) return;
    const std::string what = board::describe(answer);
    if (answer.kind == board::RunAnswer::NotDelivered)
        return news("board: the run " + file.string() + " is " + what + "; " + sendLater(setup_, file),
                    "Board unreachable: run kept", true, true);
    // Answered: kept with the runs sent, for the record.
    std::error_code error;
    std::filesystem::create_directories(sentFolder(setup_), error);
    // Moved after any answer, a refusal included, so the next start does not list it again. If the
    // move fails the run stays in the unsent folder and the message says why.
    std::filesystem::rename(file, sentFolder(setup_) / file.filename(), error);
    const std::string where = error ? " (it stays in " + file.parent_path().string() + ": " + error.message() + ")" : "";
    if (answer.kind == board::RunAnswer::Entered)
        return news("Board: " + what + where,
                    "Board: rank " + std::to_string(answer.rank) + ", " + std::to_string(answer.score) + " points",
                    false, true);
    news("board: the run " + file.filename().string() + " was " + what + where, "Board: " + what, true, true);
}

}  // namespace desktop
