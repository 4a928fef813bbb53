// Shared test fixtures: a scratch folder and a device configured to use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "device/device.h"

namespace test {

// A fresh folder under the system's temporary directory, removed afterwards.
class Workspace {
public:
    Workspace() {
        std::random_device entropy;
        path_ = std::filesystem::temp_directory_path() /
                ("morvathelquint-test-" + std::to_string(entropy()) + std::to_string(entropy()));
        std::filesystem::create_directories(path_);
    }
    ~Workspace() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path settings() const { return path_ / "settings"; }
    device::Options options(uint32_t seed = 1) const {
        device::Options o;
        o.settingsPath = settings();
        o.tickSeed = seed;
        return o;
    }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace test
