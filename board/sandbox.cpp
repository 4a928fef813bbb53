#include "board/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "board/jail.h"
#include "ports/common/board_rules.h"

extern char** environ;

namespace board {

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A private folder for the run's settings file, removed with everything in it.
struct Scratch {
    std::filesystem::path path;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvathelquint-verify-XXXXXX").string();
        // mkdtemp fills in the X's in place. On failure path stays empty, which verifyInSandbox
        // tests for.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

Verdict refusal(std::string reason) {
    Verdict v;
    v.reason = std::move(reason);
    return v;
}

// Like refusal, but marked so that a caller can tell the board's own trouble from a run that
// failed.
Verdict fault(std::string reason) {
    Verdict v = refusal(std::move(reason));
    v.boardFault = true;
    return v;
}

// The child's exit status when it cannot be jailed: the board's fault, not the run's.
constexpr int Unjailed = 4;

// Sets the soft and the hard limit alike, so an unprivileged process cannot raise it again.
void limit(int resource, rlim_t value) {
    const rlimit r{value, value};
    ::setrlimit(resource, &r);
}

// Only the sanitizers' settings pass to the child; everything else stays behind.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

}  // namespace

std::filesystem::path verifierProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path beside = self.parent_path() / "morvathelquint-verify-run";
    if (std::filesystem::exists(beside, ec)) return beside;
    // Not checked for existence: if this one is missing too, the spawn fails and reports it. A
    // program in /usr/bin gets /usr/libexec/morvathelquint/morvathelquint-verify-run.
    return self.parent_path().parent_path() / "libexec/morvathelquint/morvathelquint-verify-run";
}

Verdict verifyInSandbox(const std::filesystem::path& program, std::string_view replayText, const Expectation& expected,
                        const SandboxLimits& limits) {
    Scratch scratch;
    if (scratch.path.empty()) return fault("the board could not make a folder for the verification");
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return fault("the board could not start the verification");
    Fd inRead(in[0]), inWrite(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) return fault("the board could not start the verification");
    Fd outRead(out[0]), outWrite(out[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.fd, 1);
    // Nothing else the board holds reaches the child, whoever opened it and how.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, scratch.path.c_str());
    const std::string seed = std::to_string(expected.seed), cpu = std::to_string(limits.cpuSeconds),
                      memory = std::to_string(limits.memoryBytes);
    std::vector<std::string> args{program.string(), seed, expected.build, cpu, memory};
    if (!limits.jailRequired) args.push_back("--no-jail");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return fault("the board could not start the verification: " + std::string(std::strerror(spawned)));
    inRead.reset();
    outWrite.reset();
    ::fcntl(inWrite.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(outRead.fd, F_SETFL, O_NONBLOCK);

    // Feeds the replay and collects the answer at once, so neither pipe can stall the other.
    constexpr std::size_t MaxAnswer = 64 * 1024;
    std::string answer;
    std::size_t sent = 0;
    bool overran = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wallMilliseconds);
    if (replayText.empty()) inWrite.reset();
    while (outRead.fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overran = true;
            break;
        }
        pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {inWrite.fd, POLLOUT, 0}};
        const int ready = ::poll(fds, inWrite.fd >= 0 ? 2 : 1, int(left.count()));
        if (ready < 0 && errno != EINTR) break;
        if (inWrite.fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inWrite.fd, replayText.data() + sent, replayText.size() - sent);
            if (n > 0) sent += std::size_t(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) inWrite.reset();
            if (sent == replayText.size()) inWrite.reset();
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::read(outRead.fd, buffer, sizeof buffer);
            if (n > 0 && answer.size() < MaxAnswer) answer.append(buffer, std::size_t(n));
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) outRead.reset();
        }
    }
    if (overran) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (overran)
        return refusal("the verification took longer than " + std::to_string(limits.wallMilliseconds / 1000) + " seconds");
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)
            return refusal("the verification used more than " + std::to_string(limits.cpuSeconds) + " seconds of CPU time");
        return refusal("the verification failed (signal " + std::to_string(WTERMSIG(status)) + ")");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == Unjailed)
        return fault("the board could not jail the verification (see its log)");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return refusal("the verification failed (status " + std::to_string(WEXITSTATUS(status)) + ")");
    if (auto v = verdictFromJson(answer)) return *v;
    return refusal("the verification gave no verdict");
}

namespace {

// Everything the child does to itself before it reads a byte. Its folder is
// the current one, where the board started it.
std::optional<std::string> confine(const SandboxLimits& limits) {
    // Its standard streams and nothing else, whatever the board let through.
    ::close_range(3, ~0u, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return "cannot find its folder: " + error.message();
    // The settings file is made in a scratch folder of the temporary folder first.
    ::setenv("TMPDIR", folder.c_str(), 1);
    // Alone in a network namespace there is no network to reach; without the
    // privilege for one, the system call filter still allows no socket.
    ::unshare(CLONE_NEWNET);
    limit(RLIMIT_CPU, limits.cpuSeconds);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 64 * 1024);  // the settings file and its temporary copy
    // Descriptors 0 to 2, the settings file with its temporary copy, and the
    // folders they are written in.
    limit(RLIMIT_NOFILE, 8);
#if !defined(__SANITIZE_ADDRESS__)
    // Not under the sanitizers: their shadow memory does not fit the address
    // limit, and the leak check at exit runs in a task of its own, which a
    // user other than root could not start with no processes allowed.
    limit(RLIMIT_AS, limits.memoryBytes);
    limit(RLIMIT_NPROC, 0);
#endif
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return enterJail(folder, limits.jailRequired);
}

}  // namespace

int sandboxEscapeTrial(const std::filesystem::path& file, const SandboxLimits& limits) {
    const pid_t parent = ::getppid();
    const std::vector<int> inherited = openDescriptors();
    if (auto problem = confine(limits)) {
        std::cerr << "morvathelquint-verify-run: " << *problem << std::endl;
        return Unjailed;
    }
    std::cout << tryToEscape(file, parent, inherited) << std::endl;
    return std::cout ? 0 : 1;
}

int sandboxChild(uint32_t seed, const std::string& build, const SandboxLimits& limits) {
    if (auto problem = confine(limits)) {
        std::cerr << "morvathelquint-verify-run: " << *problem << std::endl;
        return Unjailed;
    }

    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, std::size_t(n));
        if (text.size() > MaxReplayBytes) break;
    }
    Verdict v;
    if (text.size() > MaxReplayBytes)
        v.reason = "the replay is larger than " + std::to_string(MaxReplayBytes) + " bytes";
    else
        v = verifyReplay(text, {seed, build}, std::filesystem::current_path());
    std::cout << toJson(v).dump() << std::endl;
    return std::cout ? 0 : 1;
}

}  // namespace board
