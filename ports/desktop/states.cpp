/*
 * Saves and loads numbered state slots, doing the crash-proof replacement of a file with plain
 * POSIX calls. A save passes the encoded snapshot to writeAtomically and, once that has succeeded,
 * makes the thumbnail. A load reads the slot's file and hands the bytes to decodeState. Results
 * are strings, empty when all went well.
 */
#include "states.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "ports/common/png.h"

namespace desktop {

namespace {

// Reads errno, so it has to run straight after the failed call, before another call can change it.
std::string systemError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Writes a sibling file, flushes it and renames it over the target, so a reader finds the old
// content or the new, not a mixture. The sibling sits in the same folder because rename cannot
// cross file systems.
std::string writeAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return "cannot create " + path.parent_path().string() + ": " + error.message();
    const std::filesystem::path temporary = path.string() + ".saving";
    {
        Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (file.fd < 0) return systemError("cannot write", temporary);
        // write may take fewer bytes than offered, so the loop goes on from done; with 100 bytes
        // and a first write of 60, the second offers 40. Empty input skips the loop.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The message is built before the unlink, which could overwrite errno.
                const std::string problem = systemError("cannot write", temporary);
                ::unlink(temporary.c_str());
                return problem;
            }
            done += std::size_t(n);
        }
        // The data must reach the disk before the rename makes it the target. The exchange leaves
        // -1 behind, so the destructor does not close the descriptor twice; when fsync fails,
        // close is skipped here and the destructor does it.
        if (::fsync(file.fd) != 0 || ::close(std::exchange(file.fd, -1)) != 0) {
            const std::string problem = systemError("cannot write", temporary);
            ::unlink(temporary.c_str());
            return problem;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string problem = systemError("cannot replace", path);
        ::unlink(temporary.c_str());
        return problem;
    }
    Descriptor folder{::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd >= 0) ::fsync(folder.fd);
    return {};
}

std::filesystem::path States::statePath(int slot) const { return folder_ / ("slot-" + std::to_string(slot) + ".state"); }

std::filesystem::path States::thumbnailPath(int slot) const { return folder_ / ("slot-" + std::to_string(slot) + ".png"); }

std::string States::save(int slot, std::span<const uint8_t> snapshot, device::Display display, const ports::Palette& palette) const {
    const auto taken = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    if (std::string problem = writeAtomically(statePath(slot), ports::encodeState(snapshot, taken.count())); !problem.empty())
        return problem;
    // The thumbnail goes through a temporary name too, so a viewer never sees half of it.
    const std::filesystem::path thumbnail = thumbnailPath(slot);
    const std::filesystem::path temporary = thumbnail.string() + ".saving";
    // Thumbnail errors end here unreported, since the state itself is already stored.
    std::error_code ignored;
    if (ports::writePng(temporary, display, palette, 1))
        std::filesystem::rename(temporary, thumbnail, ignored);
    else
        std::filesystem::remove(temporary, ignored);
    return {};
}

std::string States::load(int slot, ports::SavedState& out) const {
    const std::filesystem::path path = statePath(slot);
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::filesystem::exists(path) ? "cannot be read" : "empty slot";
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return ports::decodeState(bytes, out);
}

}  // namespace desktop
