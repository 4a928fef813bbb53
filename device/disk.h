// The storage under the device's file handles. disk.cpp keeps the files on the
// real file system; a port without one (the page) links its own in its place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/device.h"

namespace device::disk {

// Larger files are refused: a settings file is a few dozen bytes, and every
// handle holds its file in memory.
constexpr std::uintmax_t MaxFileBytes = 16u << 20;

// The contents of a regular file (or a link to one) of at most MaxFileBytes.
std::optional<std::vector<uint8_t>> read(const std::filesystem::path& path);
bool exists(const std::filesystem::path& path);
// The size of a regular file; 0 for anything else.
std::uintmax_t size(const std::filesystem::path& path);
// Puts data in place of the file at path, whole: afterwards the path holds the
// old file or the new one. Returns an empty string, or what went wrong.
std::string commit(const std::filesystem::path& path, std::span<const uint8_t> data, const FileFaults& faults);

// What the commits of both real disks (disk.cpp, disk_windows.cpp) share: the fault asked
// for at each step, the words of a failure, and the target's folder made first.
class CommitRun {
public:
    CommitRun(const std::filesystem::path& target, const FileFaults& faults) : target_(target), faults_(faults) {}
    FaultAction ask(CommitStep step) const;
    // "TARGET: what: the system's reason", without the reason for an error of 0.
    std::string failure(const char* what, int error) const;
    // Creates the target's folder; empty, or the failure (a fault's "save cut off" too).
    std::string makeFolder() const;

private:
    const std::filesystem::path& target_;
    const FileFaults& faults_;
};

}  // namespace device::disk

namespace device {
// On the real file system: the temporary file a commit of path tries as its
// attempt-th name before renaming it, "PATH.saving-PID-ATTEMPT".
std::filesystem::path temporaryFor(const std::filesystem::path& path, unsigned attempt);
}  // namespace device
