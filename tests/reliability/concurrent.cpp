// The concurrency test: many headless runners started together on one settings
// file, round after round. In even rounds every run changes nothing (--ticks
// 0), so none may write; in odd rounds every other run steps the ship-speed
// option. After each round the file must be a whole store equal to the one
// before except, in odd rounds, for the ship speed; every run must report
// success; an odd round must have put a new file in place and an even one must
// not; and no temporary file may be left behind.
//
//   morvathelquint-concurrent-saves RUNNER [--runners N] [--rounds N] [--folder DIR]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "scratch_folder.h"
#include "settings_file.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;

bool sameButSpeed(Bytes a, Bytes b) {
    if (a.size() != b.size() || a.size() <= ShipSpeedAt) return false;
    a[ShipSpeedAt] = b[ShipSpeedAt] = 0;
    return a == b;
}

struct Args {
    std::string runner;
    int runners = 20;
    int rounds = 100;
    fs::path folder;
};

std::vector<std::string> runnerArgs(const Args& a, const fs::path& settings, bool step) {
    if (!step) return {a.runner, "--settings", settings.string(), "--ticks", "0"};
    return stepShipSpeed(a.runner, settings);
}

// Forks a runner that waits for the start pipe to close before it execs.
pid_t start(const std::vector<std::string>& args, const int gate[2]) {
    const std::vector<char*> argv = argvOf(args);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) > 0) {
        }
        execQuietly(argv);
    }
    return pid;
}

ino_t inodeOf(const fs::path& path) {
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// Held open through a round, so that its inode number cannot be reused by a
// new file: a save that reported success must have put another inode in place.
struct Held {
    explicit Held(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Held() {
        if (fd >= 0) ::close(fd);
    }
    ino_t inode() const {
        struct stat s {};
        return fd >= 0 && ::fstat(fd, &s) == 0 ? s.st_ino : 0;
    }
    int fd;
};

}  // namespace

int main(int argc, char** argv) {
    Args a;
    CLI::App app{"Many headless runners saving one settings file at once, round after round."};
    app.add_option("runner", a.runner, "the headless runner")->required();
    app.add_option("--runners", a.runners, "runners a round")->check(CLI::Range(1, 1000000));
    app.add_option("--rounds", a.rounds, "rounds")->check(CLI::Range(1, 1000000));
    app.add_option("--folder", a.folder, "where to make the scratch folder (kept as it is)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    const ScratchFolder scratch(a.folder, "concurrent");
    const fs::path settings = scratch.path() / "settings";
    int gate[2];
    if (::pipe(gate) != 0) return 1;
    int status = 0;
    const pid_t once = start(runnerArgs(a, settings, true), gate);
    ::close(gate[1]);
    ::waitpid(once, &status, 0);
    ::close(gate[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !soundStore(readFile(settings))) {
        std::fprintf(stderr, "concurrent saves: the runner did not save a settings file (status %d)\n", status);
        return 1;
    }

    int damaged = 0, failedRuns = 0, lostSaves = 0, needless = 0, strays = 0;
    for (int round = 0; round < a.rounds; ++round) {
        const bool stepping = round % 2 == 1;
        const Bytes before = readFile(settings);
        const Held old(settings);
        if (::pipe(gate) != 0) return 1;
        std::vector<pid_t> pids;
        for (int k = 0; k < a.runners; ++k) pids.push_back(start(runnerArgs(a, settings, stepping && k % 2 == 1), gate));
        ::close(gate[0]);
        ::close(gate[1]);
        int succeeded = 0;
        for (pid_t pid : pids) {
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
            else ++failedRuns;
        }
        const Bytes after = readFile(settings);
        const bool whole = soundStore(after) && (stepping ? sameButSpeed(after, before) : after == before);
        if (!whole) {
            ++damaged;
            std::fprintf(stderr, "round %d: the settings file is damaged (%zu bytes)\n", round, after.size());
        }
        if (stepping && succeeded > 0 && inodeOf(settings) == old.inode()) {
            ++lostSaves;
            std::fprintf(stderr, "round %d: %d runs reported a save, but the file is the old one\n", round, succeeded);
        }
        if (!stepping && inodeOf(settings) != old.inode()) {
            ++needless;
            std::fprintf(stderr, "round %d: runs that changed nothing replaced the file\n", round);
        }
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            if (entry.path().filename() != "settings") {
                ++strays;
                std::fprintf(stderr, "round %d: %s left behind\n", round, entry.path().filename().c_str());
                fs::remove(entry.path());
            }
        if (!soundStore(readFile(settings))) {
            // Start the next round from a sound file again.
            std::ofstream(settings, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
        }
    }
    std::printf("concurrent saves: %d rounds of %d runners: %d damaged files, %d failed runs, "
                "%d rounds whose reported saves were lost, %d rounds with needless saves, %d stray files\n",
                a.rounds, a.runners, damaged, failedRuns, lostSaves, needless, strays);
    return damaged == 0 && failedRuns == 0 && lostSaves == 0 && needless == 0 && strays == 0 ? 0 : 1;
}
