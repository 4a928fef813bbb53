// What a real file system answers about a path, on every system that has one (disk.cpp,
// disk_windows.cpp); the page's memory files answer for themselves.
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

}  // namespace device::disk
