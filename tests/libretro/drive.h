// What the frontend tests share: scripts of controls, the headless runner's
// displays for the same keys, and the comparison of the two.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend.h"
#include "ports/common/palette.h"
#include "ports/libretro/timing.h"
#include "support.h"

namespace lrtest {

inline const std::filesystem::path CorePath = MORVATHELQUINT_LIBRETRO_CORE;
inline constexpr const char* PaletteKey = "morvathelquint_palette";

inline uint32_t xrgb(ports::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Game ticks run after this many frames, from the rate the core reports.
inline uint64_t ticksAfter(const retro_system_av_info& av, uint64_t frames) {
    return uint64_t(std::floor(double(frames) / av.timing.fps * 1000.0 / 30.0 + 1e-9));
}

inline std::vector<uint32_t> inColours(const uint8_t* display, const ports::Palette& palette) {
    std::vector<uint32_t> out(DisplayBytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = xrgb(palette.levels[display[i]]);
    }
    return out;
}

// A picture in one palette shown in another.
inline std::vector<uint32_t> recolour(const std::vector<uint32_t>& picture, const ports::Palette& from, const ports::Palette& to) {
    std::vector<uint32_t> out(picture.size(), 0xDEADBEEF);
    for (std::size_t i = 0; i < picture.size(); ++i)
        for (std::size_t v = 0; v < 4; ++v)
            if (picture[i] == xrgb(from.levels[v])) out[i] = xrgb(to.levels[v]);
    return out;
}

// One change of the controls at the start of a frame, and the key events the
// headless runner gets for it ("press select; release 53").
struct Change {
    int frame;
    Pad pad;
    std::string events;
    std::vector<std::pair<unsigned, bool>> keys = {};  // keyboard keys pressed or let go
};
using Script = std::vector<Change>;

// Runs the script for `frames` frames; the picture after each frame, and whether it was a dupe.
struct Played {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<bool> duped;
};
// beforeFrame, when given, is called with the frame's number just before it runs.
inline Played play(Frontend& f, const Script& script, int frames,
                   const std::function<void(int frame)>& beforeFrame = {}) {
    Played p;
    Pad pad;
    auto next = script.begin();
    for (int frame = 1; frame <= frames; ++frame) {
        for (; next != script.end() && next->frame == frame; ++next) {
            pad = next->pad;
            for (auto [key, down] : next->keys) f.key(key, down);
        }
        if (beforeFrame) beforeFrame(frame);
        f.run(pad);
        p.pictures.push_back(f.picture);
        p.duped.push_back(f.lastDuped);
    }
    return p;
}

// The headless runner's key script for the same changes: an event seen at the
// start of frame n comes after the ticks of the first n - 1 frames.
inline std::string headlessKeys(const retro_system_av_info& av, const Script& script) {
    std::string text;
    for (const Change& c : script) {
        std::stringstream events(c.events);
        std::string event;
        while (std::getline(events, event, ';'))
            if (event.find_first_not_of(' ') != std::string::npos)
                text += std::to_string(ticksAfter(av, uint64_t(c.frame - 1))) + " " + event + "\n";
    }
    return text;
}

struct Headless {
    std::vector<uint8_t> everyTick;  // 8832 bytes a tick
    std::string dump;                // the state after the last tick, JSON
};
inline Headless runHeadless(const test::Workspace& ws, uint32_t seed, uint64_t ticks, const std::filesystem::path& settings,
                            const std::string& keys, const std::string& more = "") {
    const auto keysFile = ws.path() / "keys.txt", raw = ws.path() / "ticks.raw", dump = ws.path() / "dump.json";
    std::ofstream(keysFile) << keys;
    const std::string command = std::string(MORVATHELQUINT_HEADLESS) + " --seed " + std::to_string(seed) +
                                " --ticks " + std::to_string(ticks) + " --settings '" + settings.string() +
                                "' --keys '" + keysFile.string() + "' --raw '" + raw.string() +
                                "' --every-tick --dump '" + dump.string() + "' " + more;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const auto bytes = test::readBytes(dump);
    return {test::readBytes(raw), std::string(bytes.begin(), bytes.end())};
}

// Each frame shows the headless display of the ticks run so far, and a frame
// without a new tick is a dupe; the first frame, before any tick, shows the
// display as the handheld powers on.
inline void expectSameFrames(const retro_system_av_info& av, const Played& played, const Headless& headless,
                      const ports::Palette& palette, const char* what) {
    const std::vector<uint8_t> powerOn(DisplayBytes, 3);
    for (std::size_t k = 0; k < played.pictures.size(); ++k) {
        const uint64_t frame = k + 1, ticks = ticksAfter(av, frame);
        const bool newTick = ticks != ticksAfter(av, frame - 1);
        if (frame > 1) {
            ASSERT_EQ(played.duped[k], !newTick) << what << ": frame " << frame;
        }
        ASSERT_GE(headless.everyTick.size(), ticks * DisplayBytes);
        const uint8_t* display = ticks ? headless.everyTick.data() + (ticks - 1) * DisplayBytes : powerOn.data();
        ASSERT_EQ(played.pictures[k], inColours(display, palette)) << what << ": frame " << frame << ", tick " << ticks;
    }
}

class Seeded : public ::testing::Test {
protected:
    void SetUp() override { setenv("MORVATHELQUINT_SEED", "7", 1); }
    void TearDown() override { unsetenv("MORVATHELQUINT_SEED"); }
    lrtest::Options options() const {
        lrtest::Options o;
        o.saveDirectory = ws.path() / "saves";
        o.systemDirectory = ws.path() / "system";
        return o;
    }
    std::filesystem::path saved() const { return ws.path() / "saves" / "morvathelquint.settings"; }
    test::Workspace ws;
};

}  // namespace lrtest
