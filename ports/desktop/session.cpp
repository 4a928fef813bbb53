#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ports/common/printable.h"
#include "ports/common/store_lock.h"

namespace desktop {

namespace {

// While paused, how often the loop looks at the signal flag.
constexpr int PausedWaitMs = 100;

const std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();

int64_t realUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - ProgramStart).count();
}
uint64_t realMs() { return uint64_t(SDL_GetTicks64()); }

uint32_t timeSeed() {
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    return uint32_t(ns) ^ uint32_t(ns >> 32) ^ (uint32_t(getpid()) << 16);
}

ports::TravelSettings travelSettings(const Config& config) {
    ports::TravelSettings settings;
    settings.slowDivisor = config.slowDivisor;
    settings.aids = config.aids;
    return settings;
}

}  // namespace

Session::Session(const Config& config, const volatile std::sig_atomic_t& stop)
    : config_(config),
      stop_(stop),
      seed_(config.seed ? *config.seed : timeSeed()),
      device_(deviceOptions(config, seed_, storeLock_)),
      travel_(device_, travelSettings(config)),
      log_(config.eventLog, config.hashFrames, config.statsFile),
      controllers_(
          travel_.keys(), config.bindings,
          [this](uint64_t source, Command c, bool pressed) { command(source, c, pressed, false); },
          [this](uint16_t code) { return backPausesFirst(code); }),
      screenshots_([this](const std::string& message, const std::string& notice, bool failed) {
          tell(message, notice, failed);
      }),
      states_(config.statesFolder) {
    travel_.observe(&shown_);
    travel_.observe(&log_);
}

void Session::Shown::frame(uint64_t, device::Display display, bool jumped) {
    if (jumped) {
        if (session.screen_) session.screen_->jump(display);
        return;
    }
    session.screenshots_.frame(display);
    if (session.screen_) session.screen_->frame(display);
}

device::Options Session::deviceOptions(const Config& config, uint32_t seed, device::StoreLock& lock) {
    device::Options options;
    options.settingsPath = config.settingsPath;
    options.tickSeed = seed;
    options.storeLock = &lock;
    return options;
}

int Session::run() {
    if (config_.replay)
        if (auto problem = ports::restoreSettings(config_.settingsPath, config_.replay->settings))
            throw std::runtime_error(*problem);
    if (!config_.recordPath.empty()) {
        const ports::Replay start{seed_, ports::startingSettings(config_.settingsPath), {}, 0};
        // An empty replay now: a path that cannot be written fails before the run, not after.
        if (auto problem = ports::writeRecording(config_.recordPath, start, WindowOutput)) throw std::runtime_error(*problem);
        travel_.record(start, ports::OnLoad::Refuse);
    }
    if (config_.board) {
        board_ = std::make_unique<BoardRun>(*config_.board, config_.settingsPath);
        travel_.observe(board_.get());
    }
    // A replay of a run without settings leaves an empty file on purpose: that is no fault to tell.
    const bool noneOnPurpose = config_.replay && !config_.replay->settings;
    const bool unreadable =
        !noneOnPurpose && !ports::missing(config_.settingsPath) && !ports::startingSettings(config_.settingsPath);
    device_.boot();
    openWindow();
    for (const std::string& problem : config_.configProblems) tell(problem, problem, true);
    if (unreadable)
        tell("cannot read the settings file " + config_.settingsPath.string() + "; the game starts with the defaults",
             "Settings file unreadable: defaults used", true);
    if (config_.replay) travel_.play(*config_.replay);
    travel_.start(realUs());
    offerLeftGame();
    while (!quit_ && !stop_) {
        travel_.setStill(focusPaused());
        travel_.update(realUs());
        if (board_) {
            board_->look(device_, travel_.ticks());
            board_->tellNews([this](const std::string& message, const std::string& notice, bool failed, bool lasting) {
                tell(message, notice, failed, lasting);
            });
            // The board's game is over (or never was one): the next games may use the aids again.
            if (!travel_.aids() && !board_->live()) {
                travel_.allowAids();
                tell("The board game is over: rewind, save states, slow motion and frame advance are on again",
                     "Rewind and states on again", false);
            }
        }
        if (const std::string notice = travel_.takeNotice(); !notice.empty()) status(notice);
        reportFileProblems();
        screen_->setInGame(device_.inGame());
        screen_->setSign(offered_ ? offerSign() : travel_.paused() || focusPaused() ? pausedSign() : "");
        screen_->setBadge(travel_.badge());
        const RunLog::Clock::time_point presenting = RunLog::Clock::now();
        if (screen_->present(realMs())) log_.presented(presenting);
        wait();
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
    }
    return finish();
}

// The replay's keys are over: the program ends, or the game is the player's.
bool Session::replayOver() {
    travel_.stopWatching();
    if (config_.replayExit) {
        quit_ = true;
        return true;
    }
    // The player's games go to the player's own file, as a fresh start would store them.
    if (!config_.ownSettingsPath.empty()) device_.moveSettings(config_.ownSettingsPath);
    tell("Replay over: the game is yours", "Replay over: the game is yours", false);
    return false;
}

int Session::finish() {
    travel_.keys().releaseAll();
    keepLeftGame();
    device_.teardown();
    board_.reset();  // what is still being sent stays kept
    log_.writeStats(screen_->presents());
    if (screenshots_.recording()) screenshots_.toggleGif(device_.display(), screen_->palette(), window_->scale());
    int status = 0;
    for (std::size_t i = fileProblemsTold_; i < device_.fileProblems().size(); ++i) {
        std::fprintf(stderr, "morvathelquint: settings not saved: %s\n", ports::printable(device_.fileProblems()[i]).c_str());
        status = 1;
    }
    if (const ports::Replay* recorded = travel_.recording())
        if (auto problem = ports::writeRecording(config_.recordPath, *recorded, WindowOutput)) {
            std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(*problem).c_str());
            status = 1;
        }
    return status;
}

void Session::openWindow() {
    int scale = config_.scale > 0 ? config_.scale : defaultScale();
    const int largest = largestScale(), asked = scale;
    scale = std::min(scale, largest);
    window_ = std::make_unique<Window>(device_.title(), scale, config_.fullscreen, *config_.palette);
    screen_ = std::make_unique<Screen>(*window_, *config_.palette, config_.filter);
    // The default scale is at least 4, which a small screen may not fit either: lowered quietly.
    if (asked > largest && config_.scale > 0)
        tell("scale " + std::to_string(asked) + " does not fit the screen; using " + std::to_string(largest),
             "Scale " + std::to_string(asked) + " does not fit: " + std::to_string(largest), true);
}

// Until the next tick or rewind step is due; paused, a while. The whole
// milliseconds in SDL's wait, which an event cuts short, and the rest in a
// plain sleep: rounded up to SDL's millisecond, a tick came up to a
// millisecond late, and every key with it.
void Session::wait() {
    const int64_t until = travel_.untilDueUs(realUs());
    const int64_t leftUs = until < 0 ? PausedWaitMs * 1000 : std::clamp<int64_t>(until, 0, ports::StepMs * 1000);
    if (leftUs == 0) return;
    if (const auto ms = uint32_t(leftUs / 1000); ms > 0) {
        // SDL wakes often inside its own wait while joysticks are open; sleep plainly then.
        if (controllers_.empty())
            SDL_WaitEventTimeout(nullptr, int(ms));
        else
            SDL_Delay(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(leftUs));
}

// Everything a player should know goes to the terminal and, briefly, the window.
void Session::tell(const std::string& message, const std::string& notice, bool failed, bool lasting) {
    if (failed)
        std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(message).c_str());
    else
        std::printf("%s\n", ports::printable(message).c_str());
    std::fflush(failed ? stderr : stdout);
    if (screen_)
        screen_->notice(notice, realMs(), lasting ? ports::Notices::Lasting::UntilKey : ports::Notices::Lasting::Pages);
}

void Session::status(const std::string& text) { screen_->status(text, realMs()); }

// The system stores its settings while it runs too; a failed save is told at once.
void Session::reportFileProblems() {
    const auto& problems = device_.fileProblems();
    for (; fileProblemsTold_ < problems.size(); ++fileProblemsTold_)
        tell("settings not saved: " + problems[fileProblemsTold_], "Settings not saved!", true);
}

}  // namespace desktop
