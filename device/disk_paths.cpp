// What a real file system answers about a path, and the steps of a commit, on every system
// that has one (disk.cpp, disk_windows.cpp); the page's memory files answer for themselves.
#include <cerrno>
#include <cstring>
#include <system_error>

#include "device/disk.h"

namespace fs = std::filesystem;

namespace device::disk {

bool exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::uintmax_t size(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return 0;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    return ec ? 0 : bytes;
}

FaultAction CommitRun::ask(CommitStep step) const {
    return faults_.atStep ? faults_.atStep(step, target_) : FaultAction::Proceed;
}

std::string CommitRun::failure(const char* what, int error) const {
    return target_.string() + ": " + what + (error ? std::string(": ") + std::strerror(error) : std::string());
}

std::string CommitRun::makeFolder() const {
    const FaultAction action = ask(CommitStep::CreateFolders);
    if (action == FaultAction::Crash) return failure("save cut off", 0);
    std::error_code ec;
    if (const fs::path folder = target_.parent_path(); !folder.empty()) fs::create_directories(folder, ec);
    if (action == FaultAction::Fail || ec) return failure("cannot create its folder", ec ? ec.value() : EIO);
    return {};
}

}  // namespace device::disk
