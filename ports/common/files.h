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

// An output written to a temporary file beside its target and renamed over it
// once complete, so a failed write never leaves half a file or removes what
// was there. A device or FIFO (standard output, /dev/null, a pipe) is written
// straight and never removed; "-" is standard output when allowed.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path, bool allowStdout = false);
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
    bool allowStdout_;
    int fd_ = -1;
    bool ownsFd_ = false;
    std::filesystem::path target_, temporary_;  // temporary_ empty: written straight
    std::string buffer_;
    std::optional<std::string> error_;
};

// The whole output at once; "cannot write PATH: why" on failure.
std::optional<std::string> writeOutput(const std::filesystem::path& path, std::string_view bytes,
                                       bool allowStdout = false);

}  // namespace ports
