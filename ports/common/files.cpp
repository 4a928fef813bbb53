/*
 * Reads bounded inputs and writes outputs for the ports through raw descriptors, over a few system
 * wrappers with a Windows and a POSIX form. An output goes through open, write and commit: open
 * picks a direct descriptor or a temporary file, write gathers bytes in a buffer, and commit
 * flushes, closes and renames. The first failure stays in error_, which stops later writes and is
 * what commit returns, so writeOutput can ignore the result of write. The members fd_, ownsFd_ and
 * temporary_ tell abandon what to clean up. The log uses neither buffer nor temporary file.
 */
#include "ports/common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace ports {

namespace {

// What differs on Windows (the cross-built runner): the C runtime's descriptors, opened in
// binary mode and not inherited; no links to refuse, FIFOs to wait on, modes to keep or
// folders to flush; and a rename that replaces a file only when asked to.
#ifdef _WIN32
constexpr int Private = O_BINARY | O_NOINHERIT, NoFollow = 0, NonBlocking = 0, NoTerminal = 0;
int openPath(const fs::path& path, int flags, int mode = 0) { return ::_wopen(path.c_str(), flags, mode); }
int syncFile(int fd) { return ::_commit(fd); }
int replaceFile(const fs::path& from, const fs::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    // MoveFileExW does not report through errno, which commit reads, so every failure here is
    // given as EACCES.
    errno = EACCES;
    return -1;
}
void keepMode(int, const fs::path&) {}
bool syncFolder(const fs::path&) { return true; }
#else
constexpr int Private = O_CLOEXEC, NoFollow = O_NOFOLLOW, NonBlocking = O_NONBLOCK, NoTerminal = O_NOCTTY;
int openPath(const fs::path& path, int flags, int mode = 0) { return ::open(path.c_str(), flags, mode); }
int syncFile(int fd) { return ::fsync(fd); }
int replaceFile(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()); }
// A replacement keeps the mode of the file it replaces.
void keepMode(int fd, const fs::path& target) {
    struct stat old {};
    // With no old file, stat fails and the new one keeps its creation mode. The mask drops the
    // file type bits: 0100640 becomes 0640.
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
}
// A rename changes the folder's entries, which syncing the file itself does not cover. A bare name
// such as "out.gif" has an empty parent path, hence ".".
bool syncFolder(const fs::path& file) {
    const fs::path folder = file.parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
#endif

}  // namespace

std::optional<std::string> readInput(const std::string& path, std::string& text, bool allowStdin, std::size_t maxBytes) {
    const bool standardInput = allowStdin && path == "-";
    // Non-blocking: a FIFO without a writer must not hang the open.
    const int fd = standardInput ? 0 : openPath(path, O_RDONLY | NonBlocking | NoTerminal | Private);
    if (fd < 0) return std::string(std::strerror(errno));
    // Standard input belongs to the process and stays open. The reason is built before this runs,
    // so close cannot disturb the errno it came from.
    auto done = [&](std::optional<std::string> result) {
        if (!standardInput) ::close(fd);
        return result;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return done(std::string(std::strerror(errno)));
    if (!standardInput) {
        if (S_ISDIR(info.st_mode)) return done("is a folder");
        if (!S_ISREG(info.st_mode)) return done("is not a regular file");
    }
    const std::string tooLarge = "is larger than " + std::to_string(maxBytes) + " bytes";
    // Only an early way out: a pipe on standard input has no such size and a file may grow while
    // it is read, so the loop counts again.
    if (S_ISREG(info.st_mode) && std::uintmax_t(info.st_size) > maxBytes) return done(tooLarge);
    text.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done(std::string(std::strerror(errno)));
        if (n == 0) return done(std::nullopt);
        // Checked before appending, so text never exceeds maxBytes; on a failure in this loop it
        // keeps what was read so far.
        if (text.size() + std::size_t(n) > maxBytes) return done(tooLarge);
        text.append(chunk, std::size_t(n));
    }
}

bool missing(const fs::path& path) {
    // A lookup error gives a type other than not_found, so the answer is false.
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

namespace {

// Opens a device or FIFO for writing without waiting for a reader, then
// blocks as usual: a FIFO nobody reads is refused, not waited on.
int openStraight(const fs::path& path, std::optional<std::string>& error) {
    const int fd = openPath(path, O_WRONLY | NonBlocking | NoTerminal | Private);
    if (fd < 0) {
        error = errno == ENXIO ? std::string("is a FIFO that nobody reads") : std::string(std::strerror(errno));
        return -1;
    }
#ifndef _WIN32
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return fd;
}

}  // namespace

OutputFile::OutputFile(fs::path path, OutputRules rules) : path_(std::move(path)), rules_(rules) {}

OutputFile::~OutputFile() { abandon(); }

// Also ends a successful commit, where temporary_ is already empty and nothing is removed. Calling
// it again does no harm.
void OutputFile::abandon() {
    buffer_.clear();
    if (std::error_code ec; !temporary_.empty()) fs::remove(temporary_, ec);
    temporary_.clear();
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
}

std::optional<std::string> OutputFile::open() {
    abandon();
    error_.reset();
    if (rules_.allowStdout && path_ == "-") {
        // ownsFd_ stays false and temporary_ empty, so commit only flushes and descriptor 1 is
        // never closed.
        fd_ = 1;
        return std::nullopt;
    }
    if (path_.empty()) return error_ = "no file name";
    std::error_code ec;
    // A path that is absent or cannot be looked at falls through, and creating the temporary file
    // then gives the reason.
    if (const auto found = fs::status(path_, ec); fs::exists(found) && !fs::is_regular_file(found)) {
        if (fs::is_directory(found)) return error_ = "is a folder";
        if (rules_.regularOnly) return error_ = "is not a regular file";
        fd_ = openStraight(path_, error_);
        if (fd_ < 0) return error_;
        ownsFd_ = true;
        return std::nullopt;
    }
    // Writing through a link replaces the file it points at, not the link.
    target_ = path_;
    if (std::error_code ec; fs::is_symlink(path_, ec))
        if (fs::path resolved = fs::weakly_canonical(path_, ec); !ec) target_ = resolved;
    // The process id separates programs and the counter separates outputs within one: "run.gif"
    // may become "run.gif.part-4021-0". A leftover of that name gives EEXIST and the next number
    // is tried; other errors end the loop.
    static unsigned next = 0;
    for (int attempt = 0; attempt < 1000 && fd_ < 0; ++attempt) {
        temporary_ = target_;
        temporary_ += ".part-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
        // O_EXCL makes the open fail on an existing name, so abandon removes only a file created
        // here.
        fd_ = openPath(temporary_, O_WRONLY | O_CREAT | O_EXCL | NoFollow | Private, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        return error_ = std::strerror(errno);
    }
    ownsFd_ = true;
    return std::nullopt;
}

bool OutputFile::writeThrough(const char* at, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, at, size);
        if (n < 0 && errno == EINTR) continue;
        // A write may take part of the bytes, and the loop sends the rest. Zero counts as failure,
        // or the loop might never end.
        if (n <= 0) {
            error_ = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

// Small writes (a line a frame) are gathered, so a long run is not a system
// call a tick.
bool OutputFile::write(const void* data, std::size_t size) {
    if (error_ || fd_ < 0) return false;
    const char* at = static_cast<const char*>(data);
    if (buffer_.size() + size <= BufferBytes) {
        buffer_.append(at, size);
        return true;
    }
    // Buffered bytes go first to keep the order. With 65000 held, 1000 more would pass 65536: the
    // buffer is written, then the 1000 directly.
    return flush() && writeThrough(at, size);
}

bool OutputFile::flush() {
    if (error_ || fd_ < 0) return false;
    const bool ok = writeThrough(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

std::optional<std::string> OutputFile::commit() {
    // Also the answer to a second commit, since the first one leaves fd_ at -1.
    if (fd_ < 0 && !error_) error_ = "not open";
    flush();
    if (!error_ && !temporary_.empty()) {
        // Set before the rename, so the file never appears under its final name with the wrong
        // mode.
        keepMode(fd_, target_);
        const bool flushed = !rules_.durable || syncFile(fd_) == 0;
        if (!flushed) error_ = std::string("cannot flush: ") + std::strerror(errno);
        // Closed before the rename because close can still report a write error. Clearing ownsFd_
        // and fd_ keeps abandon from closing the number twice.
        const int closed = ::close(fd_);
        ownsFd_ = false;
        fd_ = -1;
        if (error_) {
        } else if (closed != 0) {
            error_ = std::strerror(errno);
        } else if (replaceFile(temporary_, target_) != 0) {
            error_ = std::strerror(errno);
        } else {
            // The temporary name is gone now. If the folder's flush fails, the error is returned
            // although the new file is already in place.
            temporary_.clear();
            if (rules_.durable && !syncFolder(target_)) error_ = std::string("cannot flush its folder: ") + std::strerror(errno);
        }
    }
    abandon();
    return error_;
}

std::optional<std::string> writeOutput(const fs::path& path, std::string_view bytes, OutputRules rules) {
    OutputFile out(path, rules);
    auto problem = out.open();
    if (!problem) {
        out.write(bytes);
        problem = out.commit();
    }
    if (problem) return "cannot write " + path.string() + ": " + *problem;
    return std::nullopt;
}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> LogFile::open(const fs::path& path) {
    if (fd_ >= 0) ::close(fd_);
    failed_ = false;
    std::optional<std::string> why;
    // Opened without O_TRUNC: the file is emptied only after fstat has shown it to be a regular
    // one.
    fd_ = openPath(path, O_WRONLY | O_CREAT | NonBlocking | NoTerminal | Private, 0666);
    struct stat info {};
    if (fd_ < 0) why = errno == ENXIO ? std::string("is not a regular file") : std::string(std::strerror(errno));
    else if (::fstat(fd_, &info) != 0) why = std::strerror(errno);
    else if (!S_ISREG(info.st_mode)) why = "is not a regular file";
    else if (::ftruncate(fd_, 0) != 0) why = std::strerror(errno);
    if (!why) return std::nullopt;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return "cannot write " + path.string() + ": " + *why;
}

bool LogFile::line(std::string text) {
    if (fd_ < 0 || failed_) return false;
    text += '\n';
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        // The assignment yields true, so this returns false, and later lines are refused until the
        // log is opened again.
        if (n <= 0) return !(failed_ = true);
        at += std::size_t(n);
    }
    return true;
}

}  // namespace ports
