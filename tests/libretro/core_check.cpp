// morvathelquint-core-check CORE OUT [OTHER]: plays one fixed session on the core through the
// test frontend and writes what it saw to OUT: report.txt (every frame's picture hash and
// whether it was a dupe, the answer to each damaged state, the settings file left at the end)
// and state-FRAME.bin, the states taken on the way. With OTHER, the folder another build
// wrote, it also loads each of that build's states and reports the frames that follow.
// Built for every target machine: tests/cross compares a cross build's report and states
// with the native build's, both ways, so the four builds play and restore as one.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend.h"
#include "ports/common/frame_hash.h"

namespace {

using lrtest::bit;
using lrtest::Frontend;
using lrtest::Pad;

constexpr int Frames = 600;
constexpr int StatesAt[] = {100, 300, 500};
constexpr int FramesAfterLoad = 150;

// Through the menus into a game, then firing, steering and dodging.
Pad padAt(int frame) {
    const uint16_t start = bit(RETRO_DEVICE_ID_JOYPAD_START), fire = bit(RETRO_DEVICE_ID_JOYPAD_A);
    const uint16_t right = bit(RETRO_DEVICE_ID_JOYPAD_RIGHT), left = bit(RETRO_DEVICE_ID_JOYPAD_LEFT),
                   up = bit(RETRO_DEVICE_ID_JOYPAD_UP);
    if (frame < 60) return {uint16_t((frame % 20 >= 5 && frame % 20 < 8) ? start : 0)};
    const int phase = (frame / 45) % 4;
    const uint16_t steer = phase == 0 ? right : phase == 1 ? uint16_t(right | up) : phase == 2 ? left : 0;
    return {uint16_t(((frame / 7) % 3 ? fire : 0) | steer), int16_t(phase == 3 ? -20000 : 0)};
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string frameLine(const Frontend& f, int frame) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(f.picture.data());
    return std::to_string(frame) + " " +
           ports::hashHex(ports::bytesHash({bytes, f.picture.size() * sizeof(uint32_t)})) +
           (f.lastDuped ? " dupe" : "") + "\n";
}

// Damaged copies of a good state: each must be refused, and the game must run on as before.
std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged(const std::vector<uint8_t>& good) {
    auto flipped = [&](std::size_t at) {
        auto s = good;
        s[at] ^= 0x40;
        return s;
    };
    return {
        {"empty", {}},
        {"zeroed", std::vector<uint8_t>(good.size(), 0)},
        {"truncated-by-a-byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"a-byte-longer",
         [&] {
             auto s = good;
             s.push_back(0);
             return s;
         }()},
        {"head-changed", flipped(9)},
        {"device-changed", flipped(64 + 2)},
        {"game-changed", flipped(good.size() - 100)},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: morvathelquint-core-check CORE OUT [OTHER]\n";
        return 2;
    }
    const std::filesystem::path core = argv[1], out = argv[2];
    std::filesystem::create_directories(out / "saves");
    std::string report;
    try {
        lrtest::Options options;
        options.saveDirectory = out / "saves";
        Frontend f(core, options);
        if (!f.load()) throw std::runtime_error("the core did not start");
        std::vector<uint8_t> kept;
        for (int frame = 1; frame <= Frames; ++frame) {
            f.run(padAt(frame));
            report += frameLine(f, frame);
            for (int at : StatesAt) {
                if (frame != at) continue;
                kept = f.serialize();
                std::ofstream(out / ("state-" + std::to_string(at) + ".bin"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
            }
        }
        for (const auto& [what, state] : damaged(kept)) {
            report += "damaged " + what + (f.unserialize(state) ? " accepted" : " refused") + "\n";
            f.run(padAt(Frames));
            report += frameLine(f, Frames);
        }
        if (argc == 4) {
            for (int at : StatesAt) {
                const auto name = "state-" + std::to_string(at) + ".bin";
                const auto state = readFile(std::filesystem::path(argv[3]) / name);
                report += "load " + name + (f.unserialize(state) ? " accepted" : " refused") + "\n";
                for (int frame = at + 1; frame <= at + FramesAfterLoad; ++frame) {
                    f.run(padAt(frame));
                    report += frameLine(f, frame);
                }
            }
        }
        f.unload();
        report += "settings " + hex(readFile(out / "saves" / "morvathelquint.settings")) + "\n";
    } catch (const std::exception& e) {
        std::cerr << "morvathelquint-core-check: " << e.what() << "\n";
        return 1;
    }
    std::ofstream(out / "report.txt", std::ios::binary) << report;
    return 0;
}
