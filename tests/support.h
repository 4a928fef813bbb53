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

// The pixel at (x, y) of a packed sprite: its height and width, then two bits
// a pixel row by row, four pixels a byte, the first in the lowest bits.
inline uint8_t spritePixel(const uint8_t* sprite, int x, int y) {
    const int index = y * sprite[1] + x;
    return uint8_t(sprite[2 + index / 4] >> (2 * (index % 4)) & 3);
}

// A settings file holding one record store: the bytes before it, then record 0
// with the given capacity and data, then the trailer.
inline std::vector<uint8_t> storeOf(uint16_t capacity, const std::vector<uint8_t>& data,
                                    const std::vector<uint8_t>& before = {}) {
    std::vector<uint8_t> f = before;
    const uint16_t length = uint16_t(data.size());
    for (uint8_t b : {uint8_t(capacity), uint8_t(capacity >> 8), uint8_t(length), uint8_t(length >> 8)}) f.push_back(b);
    f.insert(f.end(), data.begin(), data.end());
    f.resize(before.size() + 4 + capacity, 0);
    const uint32_t first = uint32_t(before.size());
    for (uint8_t b : {uint8_t(first), uint8_t(first >> 8), uint8_t(first >> 16), uint8_t(first >> 24)}) f.push_back(b);
    for (uint8_t b : {0x7F, 0x51, 0x4F, 0x56}) f.push_back(b);
    return f;
}

}  // namespace test
