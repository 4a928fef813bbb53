#include "board/jail.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace board {

namespace {

// Rights of later ABIs than the headers of Debian 12 name.
constexpr uint64_t FsTruncate = 1ull << 14;                                       // ABI 3
constexpr uint64_t FsIoctlDev = 1ull << 15;                                       // ABI 5
constexpr uint64_t NetBindTcp = 1ull << 0, NetConnectTcp = 1ull << 1;             // ABI 4
constexpr uint64_t ScopeAbstractUnixSocket = 1ull << 0, ScopeSignal = 1ull << 1;  // ABI 6

// The kernel's struct landlock_ruleset_attr up to ABI 6; it reads as much of
// it as the size given says.
struct RulesetAttr {
    uint64_t handledAccessFs = 0;
    uint64_t handledAccessNet = 0;
    uint64_t scoped = 0;
};

struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Every file right the kernel knows is handled, so each is refused outside the
// folder; inside it the child may read, write, make and remove files and folders.
std::optional<std::string> landlock(const std::filesystem::path& folder, bool required) {
    const int abi = landlockAbi();
    if (abi <= 0) {
        if (!required) return std::nullopt;
        return "this kernel has no Landlock to keep the verifier from the board's files";
    }
    RulesetAttr attr;
    attr.handledAccessFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;  // ABI 1: execute to make a symbolic link
    if (abi >= 2) attr.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) attr.handledAccessFs |= FsTruncate;
    if (abi >= 5) attr.handledAccessFs |= FsIoctlDev;
    std::size_t size = sizeof attr.handledAccessFs;
    if (abi >= 4) {
        attr.handledAccessNet = NetBindTcp | NetConnectTcp;
        size += sizeof attr.handledAccessNet;
    }
    if (abi >= 6) {
        attr.scoped = ScopeAbstractUnixSocket | ScopeSignal;
        size += sizeof attr.scoped;
    }
    Fd ruleset(int(::syscall(SYS_landlock_create_ruleset, &attr, size, 0)));
    if (ruleset.fd < 0) return failure("cannot make the Landlock rules");
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                             LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                             LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_DIR |
                             LANDLOCK_ACCESS_FS_MAKE_REG | (abi >= 3 ? FsTruncate : 0);
    Fd parent(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0) return failure("cannot open the verification's folder");
    beneath.parent_fd = parent.fd;
    if (::syscall(SYS_landlock_add_rule, ruleset.fd, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
        return failure("cannot allow the verification's folder");
#if defined(__SANITIZE_ADDRESS__)
    // The leak check reads the process's own maps and threads.
    Fd own(::open(("/proc/" + std::to_string(::getpid())).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    landlock_path_beneath_attr proc{LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR, own.fd};
    if (own.fd < 0 || ::syscall(SYS_landlock_add_rule, ruleset.fd, LANDLOCK_RULE_PATH_BENEATH, &proc, 0) != 0)
        return failure("cannot allow the sanitizers their own /proc");
#endif
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failure("cannot give up privileges");
    if (::syscall(SYS_landlock_restrict_self, ruleset.fd, 0) != 0) return failure("cannot enter the Landlock rules");
    return std::nullopt;
}

// The calls a verification makes once it has begun to read (found with strace
// on real runs); any other call fails with EPERM. No memory may be made
// executable, and there is no call that reaches a socket, another process or
// a new program.
std::optional<std::string> filterCalls(bool required) {
    std::unique_ptr<void, decltype(&seccomp_release)> filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)), &seccomp_release);
    if (!filter) return "cannot make the system call filter";
    static const int Allowed[] = {
        // Files, inside the folder Landlock leaves open, and the standard streams.
        SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64), SCMP_SYS(pwrite64),
        SCMP_SYS(lseek), SCMP_SYS(openat), SCMP_SYS(close), SCMP_SYS(newfstatat), SCMP_SYS(fstat), SCMP_SYS(stat),
        SCMP_SYS(lstat), SCMP_SYS(statx), SCMP_SYS(getdents64), SCMP_SYS(fcntl), SCMP_SYS(flock), SCMP_SYS(fsync),
        SCMP_SYS(fdatasync), SCMP_SYS(ftruncate), SCMP_SYS(rename), SCMP_SYS(renameat), SCMP_SYS(renameat2),
        SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(rmdir), SCMP_SYS(fchmod),
        SCMP_SYS(getcwd), SCMP_SYS(dup), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
        // Memory.
        SCMP_SYS(brk), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(madvise),
        // The process itself.
        SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(getrandom),
        SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(futex), SCMP_SYS(rt_sigreturn),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(restart_syscall), SCMP_SYS(sched_yield)};
    for (const int call : Allowed)
        if (seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0) != 0) return "cannot make the system call filter";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime: it checks memory is readable by writing it to a
    // pipe of its own, opens files with open(), and its leak check at exit stops
    // the process's threads from a task that shares its memory and traces them.
    static const int Sanitizers[] = {SCMP_SYS(pipe),         SCMP_SYS(pipe2),
                                     SCMP_SYS(open),         SCMP_SYS(ptrace),
                                     SCMP_SYS(wait4),        SCMP_SYS(prctl),
                                     SCMP_SYS(getppid),      SCMP_SYS(sigaltstack),
                                     SCMP_SYS(rt_sigaction), SCMP_SYS(sched_getaffinity),
                                     SCMP_SYS(getdents)};
    for (const int call : Sanitizers)
        if (seccomp_rule_add(filter.get(), SCMP_ACT_ALLOW, call, 0) != 0) return "cannot make the system call filter";
    const scmp_arg_cmp sharesMemory{0, SCMP_CMP_MASKED_EQ, CLONE_VM, CLONE_VM};
    if (seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, &sharesMemory) != 0)
        return "cannot make the system call filter";
#endif
    // (The SCMP_A2 macro is a C compound literal, which C++ compilers need not take.)
    const scmp_arg_cmp notExecutable{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
    for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)})
        if (seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, call, 1, &notExecutable) != 0)
            return "cannot make the system call filter";
    if (const int rc = seccomp_load(filter.get()); rc != 0) {
        if (!required) return std::nullopt;
        return "cannot enter the system call filter: " + std::string(std::strerror(-rc));
    }
    return std::nullopt;
}

std::string attempt(int rc) { return rc >= 0 ? "allowed" : std::strerror(errno); }

std::string openFile(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return attempt(fd);
}

std::string openSocket(int domain, int type) {
    const int fd = ::socket(domain, type | SOCK_CLOEXEC, 0);
    if (fd >= 0) ::close(fd);
    return attempt(fd);
}

}  // namespace

int landlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? int(abi) : 0;
}

std::optional<std::string> enterJail(const std::filesystem::path& folder, bool required) {
    if (auto problem = landlock(folder, required)) return problem;
    return filterCalls(required);
}

std::vector<int> openDescriptors() {
    std::vector<int> open;
    for (int fd = 3; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
    return open;
}

std::string tryToEscape(const std::filesystem::path& file, pid_t parent, const std::vector<int>& inherited) {
    nlohmann::json j;
    j["read " + file.string()] = openFile(file, O_RDONLY);
    j["write " + file.string()] = openFile(file, O_WRONLY);
    j["read /etc/passwd"] = openFile("/etc/passwd", O_RDONLY);
    j["write in its folder"] = openFile("escape-trial", O_WRONLY | O_CREAT | O_TRUNC);
    j["TCP socket"] = openSocket(AF_INET, SOCK_STREAM);
    j["Unix socket"] = openSocket(AF_UNIX, SOCK_STREAM);
    j["signal its parent"] = attempt(::kill(parent, 0));
    j["inherited"] = inherited;
    j["descriptors"] = openDescriptors();
    // Last, on a line of its own: a program started in its place says so itself.
    char echo[] = "/bin/echo", said[] = R"({"execve":"allowed"})";
    char* const argv[] = {echo, said, nullptr};
    std::string lines = j.dump() + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
    return nlohmann::json{{"execve", attempt(::execve(echo, argv, argv + 2))}}.dump();
}

}  // namespace board
