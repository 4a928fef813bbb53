// What both fuzz targets share: a scratch folder for the settings file, a
// check that aborts with a message (so libFuzzer keeps the input), and the
// record-file format read straight from bytes.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

[[noreturn]] inline void fail(const char* what, long long a, long long b) {
    std::fprintf(stderr, "fuzz check failed: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}
#define FUZZ_CHECK(cond, a, b) ((cond) ? (void)0 : ::fuzz::fail(#cond, (long long)(a), (long long)(b)))

// The scratch folder's name, in storage that outlives every static object: the
// removal at exit runs after statics registered later are destroyed.
inline char* scratchName() {
    static char name[4096];
    return name;
}

inline void removeScratch() {
    std::error_code ec;
    if (*scratchName()) std::filesystem::remove_all(scratchName(), ec);
}

// Folders of earlier runs that ended without their exit handlers (a crash, a
// timeout, a kill): those whose process is gone.
inline void removeStaleScratch(const std::filesystem::path& base) {
    const std::string prefix = "morvathelquint-fuzz-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
}

// One folder per process, on a memory file system when there is one: every
// save flushes to disk, which would dominate the run on a real disk. Removed
// at exit.
inline std::filesystem::path scratch() {
    static const bool made = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                        : std::filesystem::temp_directory_path();
        removeStaleScratch(base);
        const auto path = base / ("morvathelquint-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::snprintf(scratchName(), 4096, "%s", path.c_str());
        std::atexit(removeScratch);
        return true;
    }();
    (void)made;
    return scratchName();
}

inline void writeFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline uint32_t u16(const Bytes& f, uint64_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8; }
inline uint32_t u32(const Bytes& f, uint64_t at) { return u16(f, at) | u16(f, at + 2) << 16; }

inline bool validStore(const Bytes& f) {
    const std::size_t n = f.size();
    return n >= 8 && f[n - 4] == 0x7F && f[n - 3] == 0x51 && f[n - 2] == 0x4F && f[n - 1] == 0x56;
}

// findRecord as the format defines it, computed from the bytes alone.
struct Found {
    int32_t result = -1;
    uint32_t offset = 0, first = 0;
    uint16_t capacity = 0, length = 0;
    uint64_t end = 0;  // where the walk stopped
};

inline Found modelFind(const Bytes& f, int32_t index) {
    Found found;
    if (index < 0 || !validStore(f)) return found;  // a negative index names no record
    const uint64_t end = f.size() - 8;
    found.first = u32(f, end);
    uint64_t position = found.first;
    uint32_t capacity = 0, length = 0;
    int64_t i = 0;
    while (i <= index && position < end) {
        capacity = u16(f, position);
        length = u16(f, position + 2);
        if (i < index) position += capacity + 4;
        ++i;
    }
    found.end = position;
    if (i < index) found.result = int32_t(i + 1);
    else if (i == index) found.result = -2;
    else {
        found.result = 0;
        found.offset = uint32_t(position);
        found.capacity = uint16_t(capacity);
        found.length = uint16_t(length);
    }
    return found;
}

inline int32_t modelCount(const Bytes& f) {
    const int32_t r = modelFind(f, 2147483647).result;
    return r - 1 >= 0 ? r - 1 : 0;
}

// A small generator for the parameters an input does not spell out.
struct Mix {
    uint64_t state;
    explicit Mix(const uint8_t* data, std::size_t size) : state(1469598103934665603ull) {
        for (std::size_t k = 0; k < size; ++k) state = (state ^ data[k]) * 1099511628211ull;
    }
    uint32_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 16);
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

}  // namespace fuzz
