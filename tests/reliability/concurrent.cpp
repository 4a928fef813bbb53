// The concurrency test: many headless runners started together on one settings
// file, round after round, in three kinds of round. In an idle round every run
// changes nothing (--ticks 0), so none may write; in an option round every
// other run steps the ship-speed option; in a score round every run plays
// games to their game overs (the weaving script of bench/long-game.keys, cut
// short), two runs with each seed, so equal scores of two games meet. After
// each round the file must be a whole store: as before in an idle round, as
// before but for the ship speed in an option round, and holding the best three
// of every score the round's runs entered (each counted, equal ones too) in a
// score round, each seed's scores known from a run of its own beforehand. Every
// run must report success; a round that changed something must have put a new
// file in place and an idle one must not; and no file but the settings, its
// lock and the tool's own folder may be left.
//
//   morvathelquint-concurrent-saves RUNNER [--runners N] [--rounds N] [--folder DIR]
//                                   [--game-keys FILE] [--game-ticks N]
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
    fs::path gameKeys = MORVATHELQUINT_LONG_GAME;
    // Short of the menu presses that step an option in some seeds' games (seed 8's
    // by tick 800): a run that booted after another stored an option would play
    // other games than its seed's own run did.
    int gameTicks = 600;
};

enum class Round { Idle, Option, Scores };

// The key script cut to the ticks a scoring run plays.
fs::path cutScript(const Args& a, const fs::path& folder) {
    std::ifstream in(a.gameKeys);
    const fs::path cut = folder / "game.keys";
    std::ofstream out(cut);
    for (std::string line; std::getline(in, line);)
        if (line.empty() || line[0] == '#' || std::stol(line) < a.gameTicks) out << line << '\n';
    return cut;
}

uint32_t seedOf(int runner) { return uint32_t(runner / 2); }

std::vector<std::string> runnerArgs(const Args& a, const fs::path& settings, Round round, int k,
                                    const fs::path& script) {
    if (round == Round::Option && k % 2 == 1) return stepShipSpeed(a.runner, settings);
    if (round == Round::Scores)
        return {a.runner,
                "--settings",
                settings.string(),
                "--seed",
                std::to_string(seedOf(k)),
                "--ticks",
                std::to_string(a.gameTicks),
                "--keys",
                script.string()};
    return {a.runner, "--settings", settings.string(), "--ticks", "0"};
}

uint32_t scoreAt(const Bytes& f, int i) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | f[std::size_t(4 + 4 * i + b)];
    return v;
}
void setScore(Bytes& f, int i, uint32_t v) {
    for (int b = 0; b < 4; ++b) f[std::size_t(4 + 4 * i + b)] = uint8_t(v >> (8 * b));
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

// A run of its own (one after the other) for each seed, from a table of zeros:
// its file then holds the best three of that seed's game overs.
std::vector<uint32_t> soloScores(const Args& a, const Bytes& zeros, const fs::path& folder, const fs::path& script) {
    std::vector<uint32_t> scores;
    for (int k = 0; k < a.runners; k += 2) {
        const fs::path file = folder / "solo";
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(zeros.data()), std::streamsize(zeros.size()));
        const std::vector<std::string> args = runnerArgs(a, file, Round::Scores, k, script);
        const std::vector<char*> argv = argvOf(args);
        int status = 0;
        const pid_t pid = ::fork();
        if (pid == 0) execQuietly(argv);
        ::waitpid(pid, &status, 0);
        const Bytes after = readFile(file);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !soundStore(after)) {
            std::fprintf(stderr, "concurrent saves: a scoring run of its own failed (status %d)\n", status);
            std::exit(1);
        }
        for (int i = 0; i < 3; ++i) {
            scores.push_back(scoreAt(after, i));
            scores.push_back(scoreAt(after, i));  // its twin's
        }
    }
    std::sort(scores.begin(), scores.end(), std::greater<>());
    scores.resize(3);
    return scores;
}

int main(int argc, char** argv) {
    Args a;
    CLI::App app{"Many headless runners saving one settings file at once, round after round."};
    app.add_option("runner", a.runner, "the headless runner")->required();
    app.add_option("--runners", a.runners, "runners a round")->check(CLI::Range(1, 1000000));
    app.add_option("--rounds", a.rounds, "rounds")->check(CLI::Range(1, 1000000));
    app.add_option("--folder", a.folder, "where to make the scratch folder (kept as it is)");
    app.add_option("--game-keys", a.gameKeys, "the key script a scoring run plays")->check(CLI::ExistingFile);
    app.add_option("--game-ticks", a.gameTicks, "the ticks a scoring run plays")->check(CLI::Range(1, 1000000));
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
    const pid_t once = start(stepShipSpeed(a.runner, settings), gate);
    ::close(gate[1]);
    ::waitpid(once, &status, 0);
    ::close(gate[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !soundStore(readFile(settings))) {
        std::fprintf(stderr, "concurrent saves: the runner did not save a settings file (status %d)\n", status);
        return 1;
    }

    // The tool's own files, in a folder of its own beside the settings.
    const fs::path own = scratch.path() / "tool";
    fs::create_directory(own);
    const fs::path script = cutScript(a, own);
    Bytes zeros = readFile(settings);
    for (int i = 0; i < 3; ++i) setScore(zeros, i, 0);
    const std::vector<uint32_t> best = soloScores(a, zeros, own, script);

    int damaged = 0, failedRuns = 0, lostSaves = 0, needless = 0, strays = 0, lostScores = 0;
    for (int round = 0; round < a.rounds; ++round) {
        const Round kind = Round(round % 3);
        const bool stepping = kind != Round::Idle;
        // The options the solo runs played with, so each seed plays the same games.
        if (kind == Round::Scores)
            std::ofstream(settings, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(zeros.data()), std::streamsize(zeros.size()));
        const Bytes before = readFile(settings);
        const Held old(settings);
        if (::pipe(gate) != 0) return 1;
        std::vector<pid_t> pids;
        for (int k = 0; k < a.runners; ++k) pids.push_back(start(runnerArgs(a, settings, kind, k, script), gate));
        ::close(gate[0]);
        ::close(gate[1]);
        int succeeded = 0;
        for (pid_t pid : pids) {
            ::waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
            else ++failedRuns;
        }
        const Bytes after = readFile(settings);
        bool whole = soundStore(after);
        if (whole && kind == Round::Scores) {
            Bytes expected = before;
            for (int i = 0; i < 3; ++i) setScore(expected, i, best[std::size_t(i)]);
            if (after != expected) {
                ++lostScores;
                std::fprintf(stderr, "round %d: the best three are %u, %u, %u; the file holds %u, %u, %u\n", round,
                             best[0], best[1], best[2], scoreAt(after, 0), scoreAt(after, 1), scoreAt(after, 2));
            }
        } else if (whole) {
            whole = kind == Round::Option ? sameButSpeed(after, before) : after == before;
        }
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
            if (entry.path() != settings && entry.path() != own && entry.path().filename() != "settings.lock") {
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
    std::printf(
        "concurrent saves: %d rounds of %d runners: %d damaged files, %d failed runs, "
        "%d rounds whose reported saves were lost, %d rounds with needless saves, %d stray files, "
        "%d score rounds that lost a hiscore (of %d)\n",
        a.rounds, a.runners, damaged, failedRuns, lostSaves, needless, strays, lostScores, (a.rounds + 1) / 3);
    return damaged == 0 && failedRuns == 0 && lostSaves == 0 && needless == 0 && strays == 0 && lostScores == 0 ? 0 : 1;
}
