// Files a port reads and writes for the user: inputs that must be regular
// files of bounded size, and outputs that appear whole or not at all.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ports {

// Scripts and replays are small text files; the caps keep a wrong file (a
// device, a huge log) from eating memory. The settings reader caps alike.
constexpr std::size_t MaxInputBytes = 16u << 20;
constexpr std::size_t MaxInputLine = 4096;

// Reads a regular file (or a link to one), or standard input for "-" when
// allowed, of at most maxBytes. On failure returns why, without the name: "is a
// folder", "is not a regular file", "is larger than 16777216 bytes" or the
// system's reason.
std::optional<std::string> readInput(const std::string& path, std::string& text, bool allowStdin = true,
                                     std::size_t maxBytes = MaxInputBytes);

// True only when nothing is at the path (the last link not followed). A path
// that cannot be looked at (a link loop, a name too long, no permission) is
// not missing: reading it then says why.
bool missing(const std::filesystem::path& path);

// How an output may be written.
struct OutputRules {
    bool allowStdout = false;  // "-" is standard output
    // Refuse a device or FIFO: a window must never wait on one.
    bool regularOnly = false;
    // Flush the file before the rename and its folder after, so a crash of the
    // machine leaves the old file or the new one.
    bool durable = false;
};

// An output written to a temporary file beside its target and renamed over it
// once complete, so a failed write never leaves half a file or removes what
// was there. A device or FIFO (standard output, /dev/null, a pipe) is written
// straight and never removed, unless the rules refuse it; a FIFO nobody reads
// is refused at once rather than waited on.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path, OutputRules rules = {});
    ~OutputFile();  // an output not committed is given up: its temporary file goes
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the output; the reason on failure.
    std::optional<std::string> open();
    // False once a write has failed (commit reports it).
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // Puts the output in place; the first error of the whole output, if any.
    std::optional<std::string> commit();
    const std::filesystem::path& path() const { return path_; }

private:
    static constexpr std::size_t BufferBytes = 1u << 16;
    void abandon();
    bool flush();
    bool writeThrough(const char* at, std::size_t size);

    std::filesystem::path path_;
    OutputRules rules_;
    int fd_ = -1;
    bool ownsFd_ = false;
    std::filesystem::path target_, temporary_;  // temporary_ empty: written straight
    std::string buffer_;
    std::optional<std::string> error_;
};

// The whole output at once; "cannot write PATH: why" on failure.
std::optional<std::string> writeOutput(const std::filesystem::path& path, std::string_view bytes, OutputRules rules = {});

// A log that a test reads while the program runs: a regular file created or
// emptied in place (never a device or FIFO), each line written at once.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    // "cannot write PATH: why" on failure.
    std::optional<std::string> open(const std::filesystem::path& path);
    bool isOpen() const { return fd_ >= 0; }
    // Appends the text and a newline; false once a write has failed.
    bool line(std::string text);

private:
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace ports
