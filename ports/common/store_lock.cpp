// The settings file's lock: an exclusive lock on a file of its own beside the
// settings, tried until the patience runs out.
#include "ports/common/store_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ports {

namespace {

#ifdef _WIN32
using Handle = HANDLE;
const Handle NoHandle = INVALID_HANDLE_VALUE;

// Sharing is left open so that other programs can open the file while it is locked; the exclusion
// comes from LockFileEx alone.
Handle openLock(const fs::path& path, std::string& problem) {
    Handle h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) problem = "cannot be opened (error " + std::to_string(::GetLastError()) + ")";
    return h;
}
// 1 held, 0 held by another, -1 failed.
int tryLock(Handle h) {
    // Zeroed, this means offset 0: callers contend for the file's first byte, which need not exist
    // to be locked. unlockAndClose must name the same range.
    OVERLAPPED at{};
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 1;
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? 0 : -1;
}
void unlockAndClose(Handle h) {
    OVERLAPPED at{};
    ::UnlockFileEx(h, 0, 1, 0, &at);
    ::CloseHandle(h);
}
#else
using Handle = int;
const Handle NoHandle = -1;

Handle openLock(const fs::path& path, std::string& problem) {
    // Never through a link, never waiting on a FIFO; only a regular file is locked.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd < 0) {
        problem = std::string("cannot be opened: ") + std::strerror(errno);
        return NoHandle;
    }
    struct stat st {};
    // The check is made on the open descriptor, not the path, so the file examined is the one that
    // gets locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "is not a regular file";
        return NoHandle;
    }
    return fd;
}
int tryLock(Handle fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    // An interrupted call counts as held by another, so acquire tries again instead of giving up.
    return errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}
void unlockAndClose(Handle fd) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
}
#endif

}  // namespace

// "a.cfg" gives "a.cfg.lock". A link is resolved first so that programs using the link and
// programs using its target meet at one lock; if resolving fails, the link's own name is used.
fs::path storeLockPath(const fs::path& settings) {
    fs::path target = settings;
    // Beside the file a save through a link replaces, as the device's commit does.
    if (std::error_code ec; fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    target += ".lock";
    return target;
}

bool SettingsLock::acquire(const char* settings, std::string& why) {
    // A lock still held from before would block this call too, as the file is opened anew and
    // flock treats that as another holder. It also leaves held_ at -1 for the failure returns
    // below.
    release();
    const fs::path path = storeLockPath(settings);
    const std::string kept = "; this run's hiscores and options are kept for its next store";
    std::error_code ec;
    // An error here is not reported by itself; opening the lock file then fails and gives the
    // reason.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::string problem;
    const Handle h = openLock(path, problem);
    if (h == NoHandle) {
        why = path.string() + ": " + problem + ", so the settings were not stored" + kept;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Trying comes before the deadline check, so even a patience of zero gets one attempt.
        const int got = tryLock(h);
        if (got == 1) {
            held_ = std::intptr_t(h);
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (got < 0 || now >= deadline) {
            unlockAndClose(h);
            why = std::string(settings) +
                  (got < 0 ? ": could not be locked"
                           : ": another program's store held it for " + std::to_string(patience_.count()) +
                                 " ms, so it was not stored") +
                  kept;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        // The waits run 1, 2, 4, 8, 16, then 20 ms, each cut to the time left before the deadline.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void SettingsLock::release() {
    // Makes a repeated release harmless, which acquire and the destructor rely on.
    if (held_ == -1) return;
    unlockAndClose(Handle(held_));
    held_ = -1;
}

}  // namespace ports
