// What the kill test and the concurrency test ask of a settings file on disk,
// and how they start the runner on it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reliability {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Where the ship speed lies in a 28-byte store holding the 16-byte record at 0.
constexpr std::size_t ShipSpeedAt = 4 + 13;

// A whole store of one 16-byte record: its header, its data and the trailer.
inline bool soundStore(const Bytes& f) {
    static const Bytes trailer = {0, 0, 0, 0, 0x7F, 0x51, 0x4F, 0x56};
    return f.size() == 28 && f[0] == 16 && f[1] == 0 && f[2] == 16 && f[3] == 0 &&
           std::equal(trailer.begin(), trailer.end(), f.end() - 8);
}

// The runner's arguments for a run that goes from the title through the main
// menu into the options and steps the ship speed once, so that its save
// differs from the file it read.
inline std::vector<std::string> stepShipSpeed(const std::string& runner, const std::filesystem::path& settings) {
    return {runner, "--settings", settings.string(), "--ticks", "6",
            "--key", "1 press select", "--key", "2 press down", "--key", "3 press select", "--key", "4 press select"};
}

// A child's exec of args, its output and errors dropped. The argv is made
// before the fork (argvOf), so that the child only closes and execs.
inline std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    return argv;
}
[[noreturn]] inline void execQuietly(const std::vector<char*>& argv) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace reliability
