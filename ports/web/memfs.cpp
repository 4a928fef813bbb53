// The page's disk, inside the wasm module: the device's files kept in memory,
// linked in place of the device's file-system disk. The page moves their bytes
// to and from the browser's storage through the exports; no libc file call
// (and no JavaScript file system) is involved, so no view of the module's
// memory is ever held outside it across a call that may grow it.
#include <algorithm>
#include <string>
#include <vector>

#include "device/disk.h"
#include "memfs.h"

namespace {

struct File {
    std::string path;
    std::vector<uint8_t> data;
    bool exists = false;
};

// A handful of files: a plain table, searched in order.
std::vector<File>& files() {
    static std::vector<File> all;
    return all;
}

File* entry(const std::string& path) {
    for (File& file : files())
        if (file.path == path) return &file;
    return nullptr;
}

File* find(const std::string& path) {
    File* file = entry(path);
    return file && file->exists ? file : nullptr;
}

File& create(const std::string& path) {
    File* file = entry(path);
    if (!file) file = &files().emplace_back(File{path, {}, false});
    file->exists = true;
    return *file;
}

}  // namespace

namespace memfs {

std::optional<std::vector<uint8_t>> read(const std::string& path) {
    const File* file = find(path);
    if (!file) return std::nullopt;
    return file->data;
}

void write(const std::string& path, std::span<const uint8_t> bytes) { create(path).data.assign(bytes.begin(), bytes.end()); }

void remove(const std::string& path) {
    if (File* file = find(path)) {
        file->exists = false;
        file->data.clear();
    }
}

}  // namespace memfs

namespace device::disk {

std::optional<std::vector<uint8_t>> read(const std::filesystem::path& path) {
    const File* file = find(path.native());
    if (!file || file->data.size() > MaxFileBytes) return std::nullopt;
    return file->data;
}

bool exists(const std::filesystem::path& path) { return find(path.native()) != nullptr; }

std::uintmax_t size(const std::filesystem::path& path) {
    const File* file = find(path.native());
    return file ? file->data.size() : 0;
}

// In memory a save is whole by itself; the fault seam is for the file
// system's steps, which the page has none of.
std::string commit(const std::filesystem::path& path, std::span<const uint8_t> data, const FileFaults&) {
    File& file = create(path.native());
    file.data.assign(data.begin(), data.end());
    return {};
}

}  // namespace device::disk
