// Files over the real file system. Every handle works on an in-memory copy; a
// handle opened for writing is committed atomically when it is closed, so a
// crash or kill during a save leaves the old file or the new one, whole.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "device/state.h"

namespace fs = std::filesystem;
using device::active;

namespace device {

static std::optional<std::vector<uint8_t>> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

static bool writeAll(int fd, const std::vector<uint8_t>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

static void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void commitFile(const OpenFile& file) {
    std::error_code ec;
    const fs::path folder = file.path.parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    std::string temp = (file.path.string() + ".XXXXXX");
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return;  // the save is lost; the old file stays as it was
    bool ok = writeAll(fd, file.data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), file.path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return;
    }
    syncFolder(folder);
}

}  // namespace device

uint32_t hostFileSize(const char* path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : uint32_t(size);
}

HostFile hostFileOpen(const char* path, int32_t mode) {
    auto& s = active();
    device::OpenFile file;
    file.path = path;
    file.mode = mode;
    auto contents = device::readWhole(path);
    if (mode == HostFileWrite) {
        file.valid = true;
        if (contents) file.data = std::move(*contents);
    } else if (mode == HostFileRead && contents) {
        file.valid = true;
        file.data = std::move(*contents);
    }
    HostFile handle = s.nextHandle++;
    s.files.emplace(handle, std::move(file));
    if (s.tracing) s.trace.push_back("open " + std::to_string(mode));
    return handle;
}

void hostFileSeek(HostFile file, uint32_t offset, int32_t) {
    auto it = active().files.find(file);
    if (it != active().files.end()) it->second.position = offset;
}

int32_t hostFileRead(HostFile file, uint32_t count, void* buffer) {
    auto it = active().files.find(file);
    if (it == active().files.end() || !it->second.valid) return 0;
    auto& f = it->second;
    if (f.position >= f.data.size()) return 0;
    std::size_t n = std::min<std::size_t>(count, f.data.size() - f.position);
    std::copy_n(f.data.begin() + std::ptrdiff_t(f.position), n, static_cast<uint8_t*>(buffer));
    f.position += n;
    return int32_t(n);
}

int32_t hostFileWrite(HostFile file, uint32_t count, const void* buffer) {
    auto it = active().files.find(file);
    if (it == active().files.end() || !it->second.valid || it->second.mode != HostFileWrite) return 0;
    auto& f = it->second;
    if (f.data.size() < f.position + count) f.data.resize(f.position + count);
    std::copy_n(static_cast<const uint8_t*>(buffer), count, f.data.begin() + std::ptrdiff_t(f.position));
    f.position += count;
    return int32_t(count);
}

void hostFileClose(HostFile file) {
    auto& s = active();
    auto it = s.files.find(file);
    if (it == s.files.end()) return;
    if (it->second.valid && it->second.mode == HostFileWrite) device::commitFile(it->second);
    if (s.tracing) s.trace.push_back("close");
    s.files.erase(it);
}
