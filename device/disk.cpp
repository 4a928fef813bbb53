// Files on the real file system: reads capped to regular files, and saves
// committed atomically (a temporary file of their own, flushed and renamed),
// so a crash or kill during a save leaves the old file or the new one, whole.
#include "device/disk.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "device/internals.h"

namespace fs = std::filesystem;

namespace device {

using disk::MaxFileBytes;
constexpr std::string_view TemporaryMark = ".saving-";

// Only regular files (or links to them) are opened: a FIFO or a device would
// block or never end. The open does not wait for a FIFO's writer, and the
// check is made on what was opened, so a file swapped in meanwhile is seen.
std::optional<std::vector<uint8_t>> disk::read(const fs::path& path) {
    // Plain reads: iostreams would bring their locale tables into every port,
    // the browser's among them.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || std::uintmax_t(info.st_size) > MaxFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || data.size() + std::size_t(n) > MaxFileBytes) {
            ::close(fd);
            if (n != 0) return std::nullopt;
            return data;
        }
        data.insert(data.end(), chunk, chunk + n);
    }
}

fs::path temporaryFor(const fs::path& path, unsigned attempt) {
    fs::path temporary = path;
    temporary += TemporaryMark;
    temporary += std::to_string(::getpid()) + "-" + std::to_string(attempt);
    return temporary;
}

static bool writeAll(int fd, const uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// An open folder, locked shared while a save creates its temporary file and
// exclusively while stale ones are cleared, so that the clearing never takes a
// file whose save has not locked it yet.
class Folder {
public:
    explicit Folder(const fs::path& folder)
        : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    bool lock(int how) const { return fd_ >= 0 && ::flock(fd_, how) == 0; }
    void unlock() const {
        if (fd_ >= 0) ::flock(fd_, LOCK_UN);
    }
    bool sync() const { return fd_ >= 0 && ::fsync(fd_) == 0; }

private:
    int fd_;
};

// Each save writes a temporary file of its own, created exclusively (never an
// existing file, never through a link) and locked until it is renamed or given
// up, so saves running at once never touch each other's.
static int createTemporary(const fs::path& target, const Folder& folder, mode_t mode, fs::path& temporary) {
    const bool locked = folder.lock(LOCK_SH);
    int fd = -1;
    for (unsigned attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        temporary = temporaryFor(target, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    const int error = errno;
    if (fd >= 0) ::flock(fd, LOCK_EX);
    if (locked) folder.unlock();
    errno = error;
    return fd;
}

// Removes the temporary files of saves of this target that died on the way (a
// crash, a kill): regular files of our naming that no save holds locked. A
// folder busy with a save's start is left for a later save.
static void clearStale(const fs::path& target, const Folder& folder) {
    if (!folder.lock(LOCK_EX | LOCK_NB)) return;
    const std::string name = target.filename().string();
    const std::string current = name + std::string(TemporaryMark), legacy = name + ".saving";
    DIR* entries = ::fdopendir(::dup(folder.fd()));
    while (entries) {
        const dirent* entry = ::readdir(entries);
        if (!entry) break;
        const std::string_view found = entry->d_name;
        if (!found.starts_with(current) && found != legacy) continue;
        struct stat info {};
        if (::fstatat(folder.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        const int fd = ::openat(folder.fd(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder.fd(), entry->d_name, 0);
        ::close(fd);
    }
    if (entries) ::closedir(entries);
    folder.unlock();
}

// The one place where a save reaches the disk: a temporary file of its own
// beside the target, written, flushed, given the target's mode and renamed
// over it. Saves running at once each put a whole file in place; the last
// rename wins.
std::string disk::commit(const fs::path& path, std::span<const uint8_t> data, const FileFaults& faults) {
    fs::path target = path;
    // Saving through a link replaces the file it points at, not the link.
    if (std::error_code linkError; fs::is_symlink(target, linkError)) {
        fs::path resolved = fs::weakly_canonical(target, linkError);
        if (!linkError) target = resolved;
    }
    const fs::path folderPath = target.parent_path();
    fs::path temporary;
    const disk::CommitRun run(target, faults);
    auto ask = [&](CommitStep step) { return run.ask(step); };
    auto failure = [&](const char* what, int error) { return run.failure(what, error); };
    if (std::string problem = run.makeFolder(); !problem.empty()) return problem;
    const Folder folder(folderPath);

    FaultAction action = ask(CommitStep::CreateTemporary);
    if (action == FaultAction::Crash) return failure("save cut off", 0);
    // Readable by no one the target does not let read it; writable by us
    // whatever the target's mode, which it gets once written.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    const mode_t mode = replacing ? (old.st_mode & 0666) | 0600 : 0666;
    int fd = action == FaultAction::Fail ? -1 : createTemporary(target, folder, mode, temporary);
    if (fd < 0) return failure("cannot create the temporary file", action == FaultAction::Fail ? EIO : errno);

    auto abandon = [&](const char* what, int error) {
        ::unlink(temporary.c_str());
        if (fd >= 0) ::close(fd);
        return failure(what, error);
    };
    action = ask(CommitStep::WriteTemporary);
    if (action == FaultAction::Crash) {
        writeAll(fd, data.data(), data.size() / 2);
        ::close(fd);
        return failure("save cut off", 0);
    }
    if (action == FaultAction::Fail) return abandon("cannot write", ENOSPC);
    if (!writeAll(fd, data.data(), data.size())) return abandon("cannot write", errno);
    // The target's mode comes once the contents are in: a read-only target
    // must not make its own replacement unwritable.
    if (replacing) ::fchmod(fd, old.st_mode & 07777);

    action = ask(CommitStep::SyncTemporary);
    if (action == FaultAction::Crash) {
        ::close(fd);
        return failure("save cut off", 0);
    }
    if (action == FaultAction::Fail || ::fsync(fd) != 0) return abandon("cannot flush", action == FaultAction::Fail ? EIO : errno);

    action = ask(CommitStep::Rename);
    if (action == FaultAction::Crash) {
        ::close(fd);
        return failure("save cut off", 0);
    }
    if (action == FaultAction::Fail || ::rename(temporary.c_str(), target.c_str()) != 0)
        return abandon("cannot replace the file", action == FaultAction::Fail ? EIO : errno);
    // Closed after the rename: its lock marks a save still under way. The
    // contents are flushed already, so a failing close loses nothing.
    ::close(fd);

    // The new file is in place; a folder that cannot be flushed only weakens
    // the guarantee against a power cut.
    action = ask(CommitStep::SyncFolder);
    if (action == FaultAction::Proceed) folder.sync();
    clearStale(target, folder);
    return {};
}

}  // namespace device
