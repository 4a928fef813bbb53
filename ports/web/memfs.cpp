// The page's file system, inside the wasm module: a few files in memory behind
// the libc calls the device makes (open, read, write, stat, rename, ...). The
// libc would otherwise import them from a JavaScript file system, the larger
// part of a generated runtime; here no view of the module's memory is ever
// held outside it, so a call that grows the memory cannot leave one stale.
#include <wasi/api.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memfs.h"

namespace {

struct Descriptor {
    std::string path;  // "/" for the folder; empty when the slot is free
    uint64_t position = 0;
    bool writable = false;
};

struct File {
    std::string path;
    std::vector<uint8_t> data;
    uint32_t replaced = 0;  // finished saves onto it (renames), kept while the file comes and goes
    bool exists = false;
};

// A handful of files and descriptors: plain tables, searched in order.
std::vector<File>& files() {
    static std::vector<File> all;
    return all;
}
std::vector<Descriptor>& descriptors() {
    static std::vector<Descriptor> all;
    return all;
}
constexpr int FirstDescriptor = 3;

File* find(const std::string& path) {
    for (File& file : files())
        if (file.exists && file.path == path) return &file;
    return nullptr;
}
// The file's entry, created (empty) when missing.
File& create(const std::string& path) {
    for (File& file : files())
        if (file.path == path) {
            if (!file.exists) file.data.clear();
            file.exists = true;
            return file;
        }
    files().push_back(File{path, {}, 0, true});
    return files().back();
}
bool erase(const std::string& path) {
    File* file = find(path);
    if (!file) return false;
    file->exists = false;
    file->data.clear();
    return true;
}

// The folders: the root and /tmp (where scratch folders are made) always.
std::vector<std::string>& folders() {
    static std::vector<std::string> all{"/", "/tmp"};
    return all;
}

bool isFolder(const std::string& path) {
    for (const std::string& folder : folders())
        if (folder == path) return true;
    return false;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

Descriptor* descriptor(int fd);

// An absolute path without a trailing slash; a relative one is taken from
// the folder open as dirfd (any other descriptor: the root).
std::string normal(long path, long dirfd = AT_FDCWD) {
    std::string name = reinterpret_cast<const char*>(path);
    if (name.empty() || name[0] != '/') {
        const Descriptor* d = dirfd == AT_FDCWD ? nullptr : descriptor(int(dirfd));
        const std::string base = d && isFolder(d->path) ? d->path : "/";
        name.insert(0, base == "/" ? "/" : base + "/");
    }
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

long fillStat(const std::string& path, long buffer) {
    auto* out = reinterpret_cast<struct stat*>(buffer);
    const File* file = isFolder(path) ? nullptr : find(path);
    if (!isFolder(path) && !file) return -ENOENT;
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    out->st_nlink = 1;
    out->st_mode = file ? S_IFREG | 0644 : S_IFDIR | 0755;
    if (file) out->st_size = off_t(file->data.size());
    return 0;
}

Descriptor* descriptor(int fd) {
    const std::size_t index = std::size_t(fd - FirstDescriptor);
    if (fd < FirstDescriptor || index >= descriptors().size() || descriptors()[index].path.empty()) return nullptr;
    return &descriptors()[index];
}

long addDescriptor(Descriptor d) {
    auto& all = descriptors();
    std::size_t index = 0;
    while (index < all.size() && !all[index].path.empty()) ++index;
    if (index == all.size()) all.emplace_back();
    all[index] = std::move(d);
    return long(index) + FirstDescriptor;
}

}  // namespace

namespace memfs {

std::optional<std::vector<uint8_t>> read(const std::string& path) {
    const File* file = find(path);
    if (!file) return std::nullopt;
    return file->data;
}

void write(const std::string& path, std::span<const uint8_t> bytes) { create(path).data.assign(bytes.begin(), bytes.end()); }

void remove(const std::string& path) { erase(path); }

uint32_t replaced(const std::string& path) {
    for (const File& file : files())
        if (file.path == path) return file.replaced;
    return 0;
}

}  // namespace memfs

extern "C" {

long __syscall_open(long path, long flags, ...) {
    const std::string name = normal(path);
    const int access = int(flags) & O_ACCMODE;
    if (isFolder(name)) {
        if (access != O_RDONLY) return -EISDIR;
    } else if (flags & O_DIRECTORY) {
        return find(name) ? -ENOTDIR : -ENOENT;
    } else if (!find(name)) {
        if (!(flags & O_CREAT) || !isFolder(parentOf(name))) return -ENOENT;
        create(name);
    } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
        return -EEXIST;
    } else if (flags & O_TRUNC && access != O_RDONLY) {
        find(name)->data.clear();
    }
    return addDescriptor(Descriptor{name, 0, access != O_RDONLY});
}

long __syscall_openat(long dirfd, long path, long flags, ...) {
    const std::string name = normal(path, dirfd);
    return __syscall_open(reinterpret_cast<long>(name.c_str()), flags);
}

long __syscall_dup(long fd) {
    Descriptor* d = descriptor(int(fd));
    return d ? addDescriptor(*d) : -EBADF;
}

// A folder's entries as the kernel lists them (its files, then its
// folders); the descriptor's position is the next entry's index.
long __syscall_getdents64(long fd, long buffer, long size) {
    Descriptor* d = descriptor(int(fd));
    if (!d) return -EBADF;
    if (!isFolder(d->path)) return -ENOTDIR;
    std::vector<std::pair<std::string, unsigned char>> entries;
    for (const File& file : files())
        if (file.exists && parentOf(file.path) == d->path) entries.push_back({file.path, DT_REG});
    for (const std::string& folder : folders())
        if (folder != "/" && parentOf(folder) == d->path) entries.push_back({folder, DT_DIR});
    long used = 0;
    for (; d->position < entries.size(); ++d->position) {
        const std::string name = entries[d->position].first.substr(entries[d->position].first.rfind('/') + 1);
        const std::size_t length = (offsetof(struct dirent, d_name) + name.size() + 1 + 7) & ~std::size_t(7);
        if (used + long(length) > size) break;
        auto* entry = reinterpret_cast<struct dirent*>(buffer + used);
        memset(entry, 0, length);
        entry->d_ino = d->position + 1;
        entry->d_off = off_t(d->position + 1);
        entry->d_reclen = uint16_t(length);
        entry->d_type = entries[d->position].second;
        memcpy(entry->d_name, name.c_str(), name.size() + 1);
        used += long(length);
    }
    return used;
}

long __syscall_rmdir(long path);
long __syscall_unlinkat(long dirfd, long path, long flags) {
    const std::string name = normal(path, dirfd);
    if (flags & AT_REMOVEDIR) return __syscall_rmdir(reinterpret_cast<long>(name.c_str()));
    return erase(name) ? 0 : isFolder(name) ? -EISDIR : -ENOENT;
}

// No clock: nothing the page runs asks the time of the module.
__wasi_errno_t __wasi_clock_time_get(__wasi_clockid_t, __wasi_timestamp_t, __wasi_timestamp_t*) { return __WASI_ERRNO_NOSYS; }

__wasi_errno_t __wasi_fd_close(__wasi_fd_t fd) {
    Descriptor* d = descriptor(int(fd));
    if (!d) return __WASI_ERRNO_BADF;
    d->path.clear();
    return 0;
}

__wasi_errno_t __wasi_fd_read(__wasi_fd_t fd, const __wasi_iovec_t* iovs, size_t count, __wasi_size_t* done) {
    Descriptor* d = descriptor(int(fd));
    if (!d) return __WASI_ERRNO_BADF;
    if (isFolder(d->path)) return __WASI_ERRNO_ISDIR;
    const File* file = find(d->path);
    if (!file) return __WASI_ERRNO_NOENT;
    const auto& data = file->data;
    *done = 0;
    for (size_t i = 0; i < count && d->position < data.size(); ++i) {
        const size_t n = std::min<size_t>(iovs[i].buf_len, data.size() - d->position);
        memcpy(iovs[i].buf, data.data() + d->position, n);
        d->position += n;
        *done += __wasi_size_t(n);
    }
    return 0;
}

__wasi_errno_t __wasi_fd_write(__wasi_fd_t fd, const __wasi_ciovec_t* iovs, size_t count, __wasi_size_t* done) {
    *done = 0;
    // Standard output and error: the page has no console for them.
    if (fd == 1 || fd == 2) {
        for (size_t i = 0; i < count; ++i) *done += __wasi_size_t(iovs[i].buf_len);
        return 0;
    }
    Descriptor* d = descriptor(int(fd));
    if (!d) return __WASI_ERRNO_BADF;
    if (!d->writable) return __WASI_ERRNO_BADF;
    auto& data = create(d->path).data;
    for (size_t i = 0; i < count; ++i) {
        if (data.size() < d->position + iovs[i].buf_len) data.resize(d->position + iovs[i].buf_len);
        memcpy(data.data() + d->position, iovs[i].buf, iovs[i].buf_len);
        d->position += iovs[i].buf_len;
        *done += __wasi_size_t(iovs[i].buf_len);
    }
    return 0;
}

__wasi_errno_t __wasi_fd_seek(__wasi_fd_t fd, __wasi_filedelta_t offset, __wasi_whence_t whence, __wasi_filesize_t* at) {
    Descriptor* d = descriptor(int(fd));
    if (!d) return __WASI_ERRNO_BADF;
    const int64_t base = whence == __WASI_WHENCE_SET ? 0
                         : whence == __WASI_WHENCE_CUR ? int64_t(d->position)
                                                       : int64_t(find(d->path) ? find(d->path)->data.size() : 0);
    if (base + offset < 0) return __WASI_ERRNO_INVAL;
    d->position = uint64_t(base + offset);
    *at = d->position;
    return 0;
}

__wasi_errno_t __wasi_fd_sync(__wasi_fd_t fd) { return descriptor(int(fd)) ? 0 : __WASI_ERRNO_BADF; }

__wasi_errno_t __wasi_fd_fdstat_get(__wasi_fd_t fd, __wasi_fdstat_t* stat) {
    memset(stat, 0, sizeof *stat);
    if (fd <= 2) {
        stat->fs_filetype = __WASI_FILETYPE_CHARACTER_DEVICE;
        return 0;
    }
    Descriptor* d = descriptor(int(fd));
    if (!d) return __WASI_ERRNO_BADF;
    stat->fs_filetype = isFolder(d->path) ? __WASI_FILETYPE_DIRECTORY : __WASI_FILETYPE_REGULAR_FILE;
    return 0;
}

long __syscall_stat64(long path, long buffer) { return fillStat(normal(path), buffer); }
long __syscall_lstat64(long path, long buffer) { return fillStat(normal(path), buffer); }
long __syscall_fstatat64(long dirfd, long path, long buffer, long) { return fillStat(normal(path, dirfd), buffer); }
long __syscall_fstat64(long fd, long buffer) {
    Descriptor* d = descriptor(int(fd));
    return d ? fillStat(d->path, buffer) : -EBADF;
}

long __syscall_fchmod(long fd, long) { return descriptor(int(fd)) ? 0 : -EBADF; }
long __syscall_chmod(long path, long) { return fillStat(normal(path), 0); }

long __syscall_rename(long from, long to) {
    const std::string source = normal(from), target = normal(to);
    File* moved = find(source);
    if (!moved) return -ENOENT;
    if (isFolder(target)) return -EISDIR;
    if (!isFolder(parentOf(target))) return -ENOENT;
    if (source == target) return 0;
    std::vector<uint8_t> data = std::move(moved->data);
    erase(source);
    File& replaced = create(target);
    replaced.data = std::move(data);
    ++replaced.replaced;
    return 0;
}

long __syscall_unlink(long path) {
    const std::string name = normal(path);
    return erase(name) ? 0 : isFolder(name) ? -EISDIR : -ENOENT;
}

long __syscall_rmdir(long path) {
    const std::string name = normal(path);
    if (!isFolder(name)) return find(name) ? -ENOTDIR : -ENOENT;
    if (name == "/" || name == "/tmp") return -EBUSY;
    for (const File& file : files())
        if (file.exists && parentOf(file.path) == name) return -ENOTEMPTY;
    for (const std::string& folder : folders())
        if (parentOf(folder) == name && folder != name) return -ENOTEMPTY;
    std::erase(folders(), name);
    return 0;
}

long __syscall_mkdir(long path, long) {
    const std::string name = normal(path);
    if (isFolder(name) || find(name)) return -EEXIST;
    if (!isFolder(parentOf(name))) return -ENOENT;
    folders().push_back(name);
    return 0;
}

long __syscall_readlink(long, long, long) { return -EINVAL; }

long __syscall_getcwd(long buffer, long size) {
    if (size < 2) return -ERANGE;
    memcpy(reinterpret_cast<char*>(buffer), "/", 2);
    return 2;
}

__wasi_errno_t __wasi_environ_sizes_get(__wasi_size_t* count, __wasi_size_t* bytes) {
    *count = 0;
    *bytes = 0;
    return 0;
}

__wasi_errno_t __wasi_environ_get(uint8_t**, uint8_t*) { return 0; }

_Noreturn void __wasi_proc_exit(__wasi_exitcode_t) { __builtin_trap(); }

}  // extern "C"
