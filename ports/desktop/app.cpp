#include "app.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "device/device.h"
#include "controllers.h"
#include "input.h"
#include "ports/common/frame_hash.h"
#include "ports/common/gif.h"
#include "ports/common/pacing.h"
#include "ports/common/png.h"
#include "ports/common/replay.h"
#include "window.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// While paused, how often the loop looks at the signal flag.
constexpr int PausedWaitMs = 100;

const Clock::time_point ProgramStart = Clock::now();

volatile std::sig_atomic_t StopSignal = 0;

extern "C" void onStopSignal(int signal) { StopSignal = signal; }

void installSignal(int signal) {
    struct sigaction action {};
    // Respect a SIGINT that the parent shell ignores for background jobs.
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
    action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

uint32_t timeSeed() {
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    return uint32_t(ns) ^ uint32_t(ns >> 32) ^ (uint32_t(getpid()) << 16);
}

std::filesystem::path screenshotPath(const std::string& extension = ".png") {
    std::filesystem::path dir = ".";
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures)
        dir = pictures;
    else if (const char* home = std::getenv("HOME"); home && std::filesystem::is_directory(std::filesystem::path(home) / "Pictures"))
        dir = std::filesystem::path(home) / "Pictures";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::filesystem::path path = dir / ("morvathelquint-" + std::string(stamp) + extension);
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = dir / ("morvathelquint-" + std::string(stamp) + "-" + std::to_string(n) + extension);
    return path;
}

struct SdlSession {
    SdlSession() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
            throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
    }
    ~SdlSession() { SDL_Quit(); }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

class Session {
public:
    explicit Session(const Config& config)
        : config_(config), seed_(config.seed ? *config.seed : timeSeed()), device_(deviceOptions(config, seed_)), input_([this](uint16_t kind, uint16_t code) { send(kind, code); }) {
        if (!config.eventLog.empty()) {
            eventLog_.open(config.eventLog, std::ios::trunc);
            if (!eventLog_) throw std::runtime_error("cannot write " + config.eventLog.string());
        }
        if (!config.hashFrames.empty()) {
            hashLog_.open(config.hashFrames, std::ios::trunc);
            if (!hashLog_) throw std::runtime_error("cannot write " + config.hashFrames.string());
        }
        device_.onPaint([this](device::Display display) {
            ++ticks_;
            // Flushed each frame: the window tests follow it to know how far the game has run.
            if (hashLog_.is_open()) hashLog_ << ticks_ << ' ' << ports::hashHex(ports::frameHash(display)) << std::endl;
            if (gif_) gif_->add(display);
            lastTickMs_ = device_.now();
            painted_ = true;
            if (!config_.statsFile.empty()) tickTimes_.push_back(Clock::now());
        });
    }

    int run() {
        if (config_.replay) {
            if (auto problem = ports::restoreSettings(config_.settingsPath, config_.replay->settings))
                throw std::runtime_error(*problem);
            player_.emplace(*config_.replay);
        }
        if (!config_.recordPath.empty()) {
            recorder_.emplace(config_.recordPath, seed_, config_.settingsPath);
            // An empty replay now: a path that cannot be written fails before the run, not after.
            if (auto problem = recorder_->finish(0)) throw std::runtime_error(*problem);
        }
        device_.boot();
        window_ = std::make_unique<Window>(device_.title(), config_.scale > 0 ? config_.scale : defaultScale(),
                                          config_.fullscreen, *config_.palette);
        pacer_.resume(hostUs(), device_.now());
        while (!quit_) {
            if (StopSignal) break;
            advanceClock();
            if (painted_) {
                painted_ = false;
                window_->show(device_.display());
                if (!firstShown_) firstShown_ = Clock::now();
            }
            wait();
            SDL_Event event;
            while (SDL_PollEvent(&event)) handle(event);
        }
        input_.releaseAll();
        device_.teardown();
        writeStats();
        if (gif_) toggleGif();
        if (recorder_)
            if (auto problem = recorder_->finish(uint32_t(ticks_))) {
                std::fprintf(stderr, "morvathelquint: %s\n", problem->c_str());
                return 1;
            }
        return 0;
    }

private:
    static device::Options deviceOptions(const Config& config, uint32_t seed) {
        device::Options options;
        options.settingsPath = config.settingsPath;
        options.tickSeed = seed;
        return options;
    }

    bool paused() const { return config_.pauseOnFocusLoss && (!focused_ || minimised_); }

    static int64_t hostUs() {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - ProgramStart).count();
    }

    // The clock resumes where it stopped.
    void resumeIfUnpaused(bool wasPaused) {
        if (!wasPaused || paused()) return;
        pacer_.resume(hostUs(), device_.now());
    }

    void advanceClock() {
        if (paused()) return;
        if (const uint32_t ms = pacer_.advance(hostUs(), device_.now())) advanceBy(ms);
    }

    // While a replay plays, tick by tick, so that each event lands between its ticks.
    void advanceBy(uint32_t ms) {
        while (player_ && ms > 0) {
            player_->deliver(uint32_t(ticks_), [this](uint16_t kind, uint16_t code) { deliver(kind, code); });
            if (player_->finished(uint32_t(ticks_))) {
                player_.reset();
                if (config_.replayExit) {
                    quit_ = true;
                    return;
                }
                std::printf("Replay over: the game is yours\n");
                std::fflush(stdout);
            }
            const uint32_t step = std::min(ms, std::max<uint32_t>(device_.untilExpiry(), 1));
            device_.advance(step);
            ms -= step;
        }
        if (ms > 0) device_.advance(ms);
    }

    void wait() {
        int timeout = PausedWaitMs;
        if (!paused()) {
            const int64_t left = pacer_.untilUs(hostUs(), lastTickMs_ + ports::StepMs);
            timeout = int(std::clamp<int64_t>((left + 999) / 1000, 0, ports::StepMs));
        }
        if (timeout == 0) return;
        // SDL wakes often inside its own wait while joysticks are open; sleep plainly then.
        if (controllers_.empty())
            SDL_WaitEventTimeout(nullptr, timeout);
        else
            SDL_Delay(uint32_t(timeout));
    }

    // The player's keys; a replay has the keys until it ends.
    void send(uint16_t kind, uint16_t code) {
        if (!player_) deliver(kind, code);
    }

    void deliver(uint16_t kind, uint16_t code) {
        if (eventLog_.is_open()) eventLog_ << ticks_ << ' ' << kind << ' ' << code << std::endl;
        if (recorder_) recorder_->key(uint32_t(ticks_), kind, code);
        device_.key(kind, code);
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_KEYDOWN: keyDown(event.key); break;
        case SDL_KEYUP: input_.release(keySource(event.key.keysym.scancode)); break;
        case SDL_WINDOWEVENT: windowEvent(event.window); break;
        default: controllers_.handle(event); break;
        }
    }

    void keyDown(const SDL_KeyboardEvent& key) {
        const SDL_Scancode scancode = key.keysym.scancode;
        const uint16_t mod = key.keysym.mod;
        if (scancode == SDL_SCANCODE_F11 ||
            ((mod & KMOD_ALT) && (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER))) {
            if (!key.repeat) window_->toggleFullscreen();
            return;
        }
        if ((mod & KMOD_CTRL) && scancode == SDL_SCANCODE_Q) {
            quit_ = true;
            return;
        }
        if (scancode == SDL_SCANCODE_F12) {
            if (!key.repeat) (mod & KMOD_SHIFT) ? toggleGif() : screenshot();
            return;
        }
        input_.press(keySource(scancode), keyCode(scancode), key.repeat != 0);
    }

    void windowEvent(const SDL_WindowEvent& window) {
        const bool wasPaused = paused();
        switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released while another window has focus never reach us.
            input_.releaseAll();
            focused_ = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
        case SDL_WINDOWEVENT_MINIMIZED: minimised_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: minimised_ = false; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: window_->refresh(); break;
        default: break;
        }
        resumeIfUnpaused(wasPaused);
    }

    int windowScale() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(SDL_GetWindowFromID(window_->id()), &w, &h);
        return std::max(1, std::min(w / DisplayWidth, h / DisplayHeight));
    }

    // Shift+F12: the frames from now until the next Shift+F12, at the game's pace.
    void toggleGif() {
        if (gif_) {
            const auto problem = gif_->close();
            if (problem) std::fprintf(stderr, "morvathelquint: no animation: %s\n", problem->c_str());
            else std::printf("Animation saved to %s\n", gifPath_.c_str());
            gif_.reset();
        } else {
            gifPath_ = screenshotPath(".gif");
            std::string error;
            gif_ = ports::GifWriter::open(gifPath_, *config_.palette, windowScale(), &error);
            if (gif_) {
                std::printf("Recording an animation to %s (Shift+F12 stops)\n", gifPath_.c_str());
                gif_->add(device_.display());
            } else {
                std::fprintf(stderr, "morvathelquint: no animation: %s\n", error.c_str());
            }
        }
        std::fflush(stdout);
    }

    void screenshot() {
        const std::filesystem::path path = screenshotPath();
        const int scale = windowScale();
        std::string error;
        if (ports::writePng(path, device_.display(), *config_.palette, scale, &error))
            std::printf("Screenshot saved to %s\n", path.c_str());
        else
            std::fprintf(stderr, "morvathelquint: no screenshot: %s\n", error.c_str());
        std::fflush(stdout);
    }

    void writeStats() {
        if (config_.statsFile.empty()) return;
        std::ofstream out(config_.statsFile, std::ios::trunc);
        const auto ms = [this](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(t - ProgramStart).count();
        };
        if (firstShown_) out << "first-frame " << ms(*firstShown_) << '\n';
        for (auto t : tickTimes_) out << "tick " << ms(t) << '\n';
    }

    const Config& config_;
    uint32_t seed_;
    device::Device device_;
    Input input_;
    std::unique_ptr<Window> window_;
    Controllers controllers_{input_};
    std::ofstream eventLog_, hashLog_;
    std::optional<ports::ReplayPlayer> player_;
    std::optional<ports::ReplayRecorder> recorder_;
    std::unique_ptr<ports::GifWriter> gif_;
    std::filesystem::path gifPath_;
    ports::Pacer pacer_;
    uint32_t lastTickMs_ = 0;
    uint64_t ticks_ = 0;
    bool painted_ = false, quit_ = false, focused_ = true, minimised_ = false;
    std::optional<Clock::time_point> firstShown_;
    std::vector<Clock::time_point> tickTimes_;
};

}  // namespace

int run(const Config& config) {
    // Every signal that would end the program quietly ends it the way closing
    // the window does, so the settings are stored: a closed terminal (HUP), an
    // interrupt, a kill request, a stray timer or user signal.
    for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU}) installSignal(signal);
    // A closed pipe or a file grown too large is an error of the write that met it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        SdlSession sdl;
        Session session(config);
        return session.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvathelquint: %s\n", e.what());
        return 1;
    }
}

}  // namespace desktop
