#include "app.h"

#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "ports/common/printable.h"
#include "session.h"
#include "x_errors.h"

namespace desktop {

namespace {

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
        passLateXEvents();
        Session session(config, StopSignal);
        return session.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvathelquint: %s\n", ports::printable(e.what()).c_str());
        return 1;
    }
}

}  // namespace desktop
