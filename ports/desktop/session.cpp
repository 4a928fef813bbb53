#include "session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <thread>

#include "ports/common/frame_hash.h"
#include "ports/common/printable.h"

namespace desktop {

namespace {

// While paused, how often the loop looks at the signal flag.
constexpr int PausedWaitMs = 100;
// Fast-forward runs the clock this many times as fast.
constexpr int64_t FastSpeed = 4;
// The rewind ring's memory, all told, and its depth at most (ten minutes of ticks).
constexpr std::size_t RewindBudget = 16u << 20;
constexpr std::size_t RewindDepth = 20000;

const std::chrono::steady_clock::time_point ProgramStart = std::chrono::steady_clock::now();

uint32_t timeSeed() {
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    return uint32_t(ns) ^ uint32_t(ns >> 32) ^ (uint32_t(getpid()) << 16);
}

}  // namespace

Session::Session(const Config& config, const volatile std::sig_atomic_t& stop)
    : config_(config), stop_(stop), seed_(config.seed ? *config.seed : timeSeed()), device_(deviceOptions(config, seed_)),
      input_([this](uint16_t kind, uint16_t code) { send(kind, code); }),
      controllers_(
          input_, config.bindings, [this](uint64_t source, Command c, bool pressed) { command(source, c, pressed, false); },
          [this](uint16_t code) { return backPausesFirst(code); }),
      shots_([this](const std::string& message, const std::string& notice, bool failed) { tell(message, notice, failed); }),
      ring_(RewindBudget, RewindDepth), states_(config.statesFolder) {
    if (!config.eventLog.empty())
        if (auto problem = eventLog_.open(config.eventLog)) throw std::runtime_error(*problem);
    if (!config.hashFrames.empty())
        if (auto problem = hashLog_.open(config.hashFrames)) throw std::runtime_error(*problem);
    device_.onPaint([this](device::Display display) {
        ++ticks_;
        if (hashLog_.isOpen()) hashLog_.line(std::to_string(ticks_) + ' ' + ports::hashHex(ports::frameHash(display)));
        shots_.frame(display);
        if (screen_) screen_->frame(display);
        lastTickMs_ = device_.now();
        painted_ = true;
        if (!config_.statsFile.empty()) tickTimes_.push_back(Clock::now());
    });
}

device::Options Session::deviceOptions(const Config& config, uint32_t seed) {
    device::Options options;
    options.settingsPath = config.settingsPath;
    options.tickSeed = seed;
    return options;
}

uint64_t Session::realMs() const { return uint64_t(SDL_GetTicks64()); }

int64_t Session::realUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - ProgramStart).count();
}

int Session::run() {
    if (config_.replay) {
        if (auto problem = ports::restoreSettings(config_.settingsPath, config_.replay->settings))
            throw std::runtime_error(*problem);
        player_.emplace(*config_.replay);
    }
    if (!config_.recordPath.empty()) {
        recorder_.emplace(config_.recordPath, seed_, config_.settingsPath, WindowOutput);
        // An empty replay now: a path that cannot be written fails before the run, not after.
        if (auto problem = recorder_->finish(0)) throw std::runtime_error(*problem);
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
    snapshot_.resize(device_.snapshotBytes());
    remember();
    lastRealUs_ = realUs();
    pacer_.resume(hostUs_, device_.now());
    while (!quit_ && !stop_) {
        updateClock();
        syncPacer();
        if (!rewindSources_.empty()) rewindStep();
        else if (running()) advanceClock();
        if (painted_) {
            painted_ = false;
            if (!firstShown_) firstShown_ = Clock::now();
        }
        reportFileProblems();
        screen_->setInGame(device_.inGame());
        screen_->setSign(userPaused_ || focusPaused() ? pausedSign() : "");
        screen_->setBadge(!rewindSources_.empty() ? "<<" : !fastSources_.empty() && running() ? ">>" : "");
        const Clock::time_point presenting = Clock::now();
        if (screen_->present(realMs()) && !config_.statsFile.empty()) presentTimes_.emplace_back(presenting, Clock::now());
        wait();
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
    }
    input_.releaseAll();
    device_.teardown();
    writeStats();
    if (shots_.recording()) shots_.toggleGif(device_.display(), screen_->palette(), window_->scale());
    int status = 0;
    for (std::size_t i = fileProblemsTold_; i < device_.fileProblems().size(); ++i) {
        std::fprintf(stderr, "morvathelquint: settings not saved: %s\n", ports::printable(device_.fileProblems()[i]).c_str());
        status = 1;
    }
    if (recorder_)
        if (auto problem = recorder_->finish(uint32_t(ticks_))) {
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

void Session::updateClock() {
    const int64_t now = realUs();
    hostUs_ += (now - lastRealUs_) * (fastSources_.empty() ? 1 : FastSpeed);
    lastRealUs_ = now;
}

// The clock stops while paused and resumes where it stopped.
void Session::syncPacer() {
    if (running() && pacer_.paused())
        pacer_.resume(hostUs_, device_.now());
    else if (!running() && !pacer_.paused())
        pacer_.pause();
}

void Session::advanceClock() {
    if (const uint32_t ms = pacer_.advance(hostUs_, device_.now())) advanceBy(ms);
}

// Tick by tick: a replay's events land between their ticks, and the rewind
// ring keeps every tick.
void Session::advanceBy(uint32_t ms) {
    while (ms > 0) {
        if (player_) {
            player_->deliver(uint32_t(ticks_), [this](uint16_t kind, uint16_t code) { deliver(kind, code); });
            if (player_->finished(uint32_t(ticks_))) {
                player_.reset();
                if (config_.replayExit) {
                    quit_ = true;
                    return;
                }
                tell("Replay over: the game is yours", "Replay over: the game is yours", false);
            }
        }
        const uint32_t step = device_.timerArmed() ? std::min(ms, std::max<uint32_t>(device_.untilExpiry(), 1)) : ms;
        device_.advance(step);
        ms -= step;
        remember();
    }
}

// Frame advance: exactly the next timer expiry, or a tick's time when none is armed.
void Session::stepOneTick() { advanceBy(device_.timerArmed() ? std::max<uint32_t>(device_.untilExpiry(), 1) : ports::StepMs); }

void Session::wait() {
    int64_t leftUs = PausedWaitMs * 1000;
    if (!rewindSources_.empty()) {
        // Rewind keeps the game's pace whether or not the key sends repeats to wake the loop.
        leftUs = std::clamp<int64_t>(nextRewindUs_ - realUs(), 0, ports::StepMs * 1000);
    } else if (running()) {
        updateClock();
        const int64_t left = pacer_.untilUs(hostUs_, lastTickMs_ + ports::StepMs) / (fastSources_.empty() ? 1 : FastSpeed);
        leftUs = std::clamp<int64_t>(left, 0, ports::StepMs * 1000);
    }
    if (leftUs == 0) return;
    // The whole milliseconds in SDL's wait, which an event cuts short, and the
    // rest in a plain sleep: rounded up to SDL's millisecond, a tick came up to
    // a millisecond late, and every key with it.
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

// The player's keys; a replay has the keys until it ends.
void Session::send(uint16_t kind, uint16_t code) {
    if (!player_) deliver(kind, code);
}

void Session::deliver(uint16_t kind, uint16_t code) {
    if (eventLog_.isOpen()) eventLog_.line(std::to_string(ticks_) + ' ' + std::to_string(kind) + ' ' + std::to_string(code));
    if (recorder_) recorder_->key(uint32_t(ticks_), kind, code);
    if (!config_.statsFile.empty()) keyTimes_.emplace_back(Clock::now(), kind, code);
    device_.key(kind, code);
}

// Everything a player should know goes to the terminal and, briefly, the window.
void Session::tell(const std::string& message, const std::string& notice, bool failed) {
    if (failed)
        std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(message).c_str());
    else
        std::printf("%s\n", ports::printable(message).c_str());
    std::fflush(failed ? stderr : stdout);
    if (screen_) screen_->notice(notice, realMs());
}

// The system stores its settings while it runs too; a failed save is told at once.
void Session::reportFileProblems() {
    const auto& problems = device_.fileProblems();
    for (; fileProblemsTold_ < problems.size(); ++fileProblemsTold_)
        tell("settings not saved: " + problems[fileProblemsTold_], "Settings not saved!", true);
}

void Session::writeStats() {
    if (config_.statsFile.empty()) return;
    std::ostringstream out;
    // Microseconds: a key and the tick after it can be a fraction of a millisecond apart.
    out << std::fixed << std::setprecision(3);
    const auto ms = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - ProgramStart).count(); };
    if (firstShown_) out << "first-frame " << ms(*firstShown_) << '\n';
    out << "presents " << screen_->presents() << '\n';
    for (auto t : tickTimes_) out << "tick " << ms(t) << '\n';
    for (const auto& [t, kind, code] : keyTimes_) out << "key " << ms(t) << ' ' << kind << ' ' << code << '\n';
    for (auto [start, end] : presentTimes_) out << "present " << ms(start) << ' ' << ms(end) << '\n';
    if (auto problem = ports::writeOutput(config_.statsFile, out.str(), WindowOutput))
        std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(*problem).c_str());
}

}  // namespace desktop
