// The host's file operations. Every handle works on an in-memory copy of its
// file; a handle opened for writing is committed to the disk whole when it is
// closed.
#include <algorithm>

#include "device/disk.h"
#include "device/internals.h"

using device::active;

namespace device {

// Commits straight to the disk without a handle, so neither fileSaves nor fileProblems changes;
// the caller gets the problem as text, empty on success.
std::string saveFile(const std::filesystem::path& path, std::vector<uint8_t> bytes, const FileFaults& faults) {
    return disk::commit(path, bytes, faults);
}

static CallFault callFault(device::Device::Internals& s, FileCall call) {
    return s.options.fileFaults.atCall ? s.options.fileFaults.atCall(call) : CallFault::Proceed;
}

// Short halves the count rounding down: 5 becomes 2, and 1 becomes 0, the same as Fail.
static uint32_t faulted(CallFault fault, uint32_t count) {
    return fault == CallFault::Fail ? 0 : fault == CallFault::Short ? count / 2 : count;
}

}  // namespace device

uint32_t hostFileSize(const char* path) {
    if (!path) return 0;
    // A missing file and an empty one both give 0; sizes beyond 32 bits are clamped rather than
    // wrapped.
    return uint32_t(std::min<std::uintmax_t>(device::disk::size(path), UINT32_MAX));
}

// A failed open still returns a handle, whose valid flag stays false; the caller notices when
// reads and writes return 0. It must be closed like others to leave the files map.
HostFile hostFileOpen(const char* path, int32_t mode) {
    auto& s = active();
    device::OpenFile file;
    file.mode = mode;
    if (path && *path && device::callFault(s, device::FileCall::Open) != device::CallFault::Fail) {
        file.path = path;
        auto contents = device::disk::read(file.path);
        if (mode == HostFileRead && contents) {
            file.valid = true;
            file.data = std::move(*contents);
        } else if (mode == HostFileWrite) {
            // A file that exists but cannot be read is not replaced by a copy
            // that lacks its contents.
            const bool missing = !device::disk::exists(file.path);
            file.valid = contents.has_value() || missing;
            // Writing starts from the old contents at position 0, so bytes that are not
            // overwritten are saved again: opening for writing does not truncate.
            if (contents) file.data = std::move(*contents);
            if (!file.valid) s.fileProblems.push_back(file.path.string() + ": cannot be opened for writing");
        }
    }
    HostFile handle = s.nextHandle++;
    s.files.emplace(handle, std::move(file));
    if (s.tracing) s.trace.push_back("open " + std::to_string(mode));
    return handle;
}

void hostFileSeek(HostFile file, uint32_t offset, int32_t) {
    auto it = active().files.find(file);
    // The offset counts from the start and is not checked against the size: past the end, a read
    // returns 0 and a write fills the gap.
    if (it != active().files.end()) it->second.position = offset;
}

int32_t hostFileRead(HostFile file, uint32_t count, void* buffer) {
    count = device::faulted(device::callFault(active(), device::FileCall::Read), count);
    auto it = active().files.find(file);
    if (it == active().files.end() || !it->second.valid || !buffer) return 0;
    auto& f = it->second;
    // Must come before the subtraction below, which is unsigned and would wrap for a position past
    // the end.
    if (f.position >= f.data.size()) return 0;
    std::size_t n = std::min<std::size_t>(count, f.data.size() - f.position);
    std::copy_n(f.data.begin() + std::ptrdiff_t(f.position), n, static_cast<uint8_t*>(buffer));
    f.position += n;
    return int32_t(n);
}

int32_t hostFileWrite(HostFile file, uint32_t count, const void* buffer) {
    count = device::faulted(device::callFault(active(), device::FileCall::Write), count);
    auto it = active().files.find(file);
    if (it == active().files.end() || !it->second.valid || it->second.mode != HostFileWrite || !buffer) return 0;
    auto& f = it->second;
    // A write that would pass the limit is refused whole, leaving data and position as they were.
    if (f.position + count > device::disk::MaxFileBytes) return 0;
    // Growing fills with zeros: with 10 bytes held, 4 written at position 16 make 20, and bytes 10
    // to 15 are zero.
    if (f.data.size() < f.position + count) f.data.resize(f.position + count);
    std::copy_n(static_cast<const uint8_t*>(buffer), count, f.data.begin() + std::ptrdiff_t(f.position));
    f.position += count;
    return int32_t(count);
}

void hostFileClose(HostFile file) {
    auto& s = active();
    auto it = s.files.find(file);
    if (it == s.files.end()) return;
    const bool failed = device::callFault(s, device::FileCall::Close) == device::CallFault::Fail;
    if (failed && it->second.valid && it->second.mode == HostFileWrite) {
        s.fileProblems.push_back(it->second.path.string() + ": close failed, nothing saved");
    } else if (it->second.valid && it->second.mode == HostFileWrite) {
        // Counts attempts, so a commit that then fails is included.
        ++s.fileSaves;
        std::string problem = device::disk::commit(it->second.path, it->second.data, s.options.fileFaults);
        if (!problem.empty()) s.fileProblems.push_back(std::move(problem));
    }
    if (s.tracing) s.trace.push_back("close");
    s.files.erase(it);
}

int32_t hostFileLock(const char* path) {
    auto& s = active();
    device::StoreLock* lock = s.options.storeLock;
    // With no lock configured the call reports success but leaves lockHeld false, so the matching
    // unlock releases nothing.
    if (!lock || !path) return 1;
    std::string why;
    if (lock->acquire(path, why)) {
        s.lockHeld = true;
        return 1;
    }
    if (!why.empty()) s.fileProblems.push_back(std::move(why));
    return 0;
}

void hostFileUnlock(const char*) {
    auto& s = active();
    if (!s.lockHeld) return;
    // Cleared so that a second unlock returns early instead of releasing again.
    s.lockHeld = false;
    if (s.options.storeLock) s.options.storeLock->release();
}
