// Files on a Windows file system (the cross-built core and runner), with the promises of
// disk.cpp: reads capped to regular files, and saves committed whole (a temporary file of
// their own, flushed and moved over the target), so a crash or kill during a save leaves
// the old file or the new one. A temporary file is open without sharing while its save
// runs, which is what marks it in use: one that can be deleted belongs to a save that died.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "device/disk.h"
#include "device/internals.h"

namespace fs = std::filesystem;

namespace device {

using disk::MaxFileBytes;
constexpr std::wstring_view TemporaryMark = L".saving-";

namespace {

// A handle closed whatever way its scope is left.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (valid()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE file, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD wrote = 0;
        const DWORD chunk = size > (1u << 20) ? DWORD(1u << 20) : DWORD(size);
        if (!WriteFile(file, data, chunk, &wrote, nullptr) || wrote == 0) return false;
        data += wrote;
        size -= wrote;
    }
    return true;
}

// Removes the temporary files of saves of this target that died on the way: a live save
// holds its file open without sharing, so the delete fails for it.
void clearStale(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::wstring current = target.filename().wstring() + std::wstring(TemporaryMark);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        if (name.starts_with(current) && it->is_regular_file(ec)) DeleteFileW(it->path().c_str());
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> disk::read(const fs::path& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    if ((std::uintmax_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow) > MaxFileBytes) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t chunk[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) return std::nullopt;
        if (n == 0) return data;
        if (data.size() + n > MaxFileBytes) return std::nullopt;
        data.insert(data.end(), chunk, chunk + n);
    }
}

fs::path temporaryFor(const fs::path& path, unsigned attempt) {
    fs::path temporary = path;
    temporary += TemporaryMark;
    temporary += std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    return temporary;
}

// The one place where a save reaches the disk, step for step as disk.cpp's, with the same
// faults asked at each step.
std::string disk::commit(const fs::path& path, std::span<const uint8_t> data, const FileFaults& faults) {
    const fs::path target = path;
    fs::path temporary;
    const disk::CommitRun run(target, faults);
    auto ask = [&](CommitStep step) { return run.ask(step); };
    auto failure = [&](const char* what, int error) { return run.failure(what, error); };
    if (std::string problem = run.makeFolder(); !problem.empty()) return problem;

    FaultAction action = ask(CommitStep::CreateTemporary);
    if (action == FaultAction::Crash) return failure("save cut off", 0);
    Handle file(INVALID_HANDLE_VALUE);
    for (unsigned attempt = 0; action != FaultAction::Fail && attempt < 1000 && !file.valid(); ++attempt) {
        temporary = temporaryFor(target, attempt);
        file.reset(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file.valid()) return failure("cannot create the temporary file", EIO);

    auto abandon = [&](const char* what, int error) {
        file.reset();
        DeleteFileW(temporary.c_str());
        return failure(what, error);
    };
    action = ask(CommitStep::WriteTemporary);
    if (action == FaultAction::Crash) {
        writeAll(file.get(), data.data(), data.size() / 2);
        file.reset();
        return failure("save cut off", 0);
    }
    if (action == FaultAction::Fail) return abandon("cannot write", ENOSPC);
    if (!writeAll(file.get(), data.data(), data.size())) return abandon("cannot write", EIO);

    action = ask(CommitStep::SyncTemporary);
    if (action == FaultAction::Crash) {
        file.reset();
        return failure("save cut off", 0);
    }
    if (action == FaultAction::Fail || !FlushFileBuffers(file.get())) return abandon("cannot flush", EIO);

    action = ask(CommitStep::Rename);
    if (action == FaultAction::Crash) {
        file.reset();
        return failure("save cut off", 0);
    }
    // Windows moves only a closed file over another; the contents are flushed already.
    file.reset();
    if (action == FaultAction::Fail ||
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return abandon("cannot replace the file", EIO);
    // MOVEFILE_WRITE_THROUGH has flushed the move; there is no folder to flush.
    ask(CommitStep::SyncFolder);
    clearStale(target);
    return {};
}

}  // namespace device
