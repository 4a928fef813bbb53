// The kill test: starts the headless runner again and again on one settings
// file, each run stepping the ship-speed option so that its save differs from
// the file before it, and kills it with SIGKILL at a random moment, mostly
// while it saves. After each kill the settings file must be the file before
// the run or the file the run saves, whole: never anything in between.
//
//   morvathelquint-kill-test RUNNER [--trials N] [--seed S] [--folder DIR]
//
// Most trials wait for the save's temporary file to appear and kill after a
// random delay up to a little more than a save takes here (measured first);
// the rest kill at a random moment from the start.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "scratch_folder.h"
#include "settings_file.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;

Bytes saved(Bytes before) {
    uint8_t& speed = before[ShipSpeedAt];
    speed = uint8_t(speed + 1 > 3 ? 1 : speed + 1);
    return before;
}

struct Args {
    std::string runner;
    int trials = 300;
    uint32_t seed = 1;
    fs::path folder;
};

std::vector<std::string> runnerArgs(const Args& a, const fs::path& settings) { return stepShipSpeed(a.runner, settings); }

pid_t start(const std::vector<std::string>& args) {
    const std::vector<char*> argv = argvOf(args);
    pid_t pid = ::fork();
    if (pid == 0) execQuietly(argv);
    return pid;
}

// Waits for an event on the save's temporary file (IN_CREATE when the save
// begins, IN_MOVED_FROM when it is renamed into place) or the child's end.
bool waitFor(int watch, uint32_t mask, pid_t pid, int& status) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buffer + at);
                if ((e->mask & mask) && e->len && std::strstr(e->name, ".saving")) return true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        // Reaped here: the caller must not wait again.
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    }
}

// A save's temporary file left by a killed run (the next save clears it).
bool strayTemporary(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("settings.saving")) return true;
    return false;
}

bool waitForSave(int watch, pid_t pid, int& status) { return waitFor(watch, IN_CREATE, pid, status); }

// How long a save takes here, from its temporary file to the rename: the
// median of a few unkilled runs, and half as much again, so that the kills
// spread over all of it without most landing after the runner has ended.
std::chrono::microseconds measureSave(const Args& a, const fs::path& settings, int watch) {
    std::vector<std::chrono::microseconds> took;
    for (int run = 0; run < 9; ++run) {
        int status = 0;
        pid_t pid = start(runnerArgs(a, settings));
        if (waitForSave(watch, pid, status)) {
            const auto begun = std::chrono::steady_clock::now();
            if (waitFor(watch, IN_MOVED_FROM, pid, status))
                took.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - begun));
            ::waitpid(pid, &status, 0);
        }
        char drain[4096];
        while (::read(watch, drain, sizeof drain) > 0) {
        }
    }
    if (took.empty()) return std::chrono::microseconds{1000};
    std::sort(took.begin(), took.end());
    return std::max(std::chrono::microseconds{200}, took[took.size() / 2] * 3 / 2);
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    CLI::App app{"The headless runner killed again and again while it saves one settings file."};
    app.add_option("runner", a.runner, "the headless runner")->required();
    app.add_option("--trials", a.trials, "runs to kill")->check(CLI::Range(1, 1000000));
    app.add_option("--seed", a.seed, "seed of the kill moments");
    app.add_option("--folder", a.folder, "where to make the scratch folder (kept as it is)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    const ScratchFolder scratch(a.folder, "kill");
    const fs::path settings = scratch.path() / "settings";

    // A first, unkilled run creates the file.
    pid_t first = start(runnerArgs(a, settings));
    int status = 0;
    ::waitpid(first, &status, 0);
    Bytes current = readFile(settings);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !soundStore(current)) {
        std::fprintf(stderr, "kill test: the runner did not save a settings file (status %d)\n", status);
        return 1;
    }

    std::mt19937 random(a.seed);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, scratch.path().c_str(), IN_CREATE | IN_MOVED_FROM);
    const auto window = measureSave(a, settings, watch);
    current = readFile(settings);
    int killedBefore = 0, killedDuring = 0, killedAfter = 0, finished = 0, failures = 0;
    for (int trial = 0; trial < a.trials; ++trial) {
        const Bytes next = saved(current);
        pid_t pid = start(runnerArgs(a, settings));
        bool reaped = false;
        status = 0;
        if (random() % 5 != 0) {
            reaped = !waitForSave(watch, pid, status);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % uint32_t(window.count())));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        }
        if (!reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        // Drain the events of this run.
        char drain[4096];
        while (::read(watch, drain, sizeof drain) > 0) {
        }
        const Bytes after = readFile(settings);
        const bool stray = strayTemporary(scratch.path());
        if (after == current) {
            ++(stray ? killedDuring : killedBefore);
        } else if (after == next) {
            ++(WIFSIGNALED(status) ? killedAfter : finished);
            current = next;
        } else {
            ++failures;
            std::fprintf(stderr, "trial %d: the settings file is neither the old one nor the new one (%zu bytes)\n",
                         trial, after.size());
            current = after;
            if (!soundStore(current)) return 1;
        }
    }
    ::close(watch);
    std::printf("kill test: a save takes about %lld us here\n", static_cast<long long>(window.count() * 2 / 3));
    std::printf("kill test: %d trials: %d killed before the save, %d during it (old file kept), "
                "%d after the new file was in place, %d not killed in time; %d broken files\n",
                a.trials, killedBefore, killedDuring, killedAfter, finished, failures);
    return failures == 0 ? 0 : 1;
}
