// The core as a libretro frontend drives it: loaded with dlopen, run frame by
// frame, held to the headless runner's displays for the same keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frontend.h"
#include "ports/common/palette.h"
#include "ports/libretro/timing.h"
#include "support.h"

namespace {

using lrtest::bit;
using lrtest::Frontend;
using lrtest::Pad;

const std::filesystem::path CorePath = MORVATHELQUINT_LIBRETRO_CORE;
constexpr const char* PaletteKey = "morvathelquint_palette";

// Game ticks run after this many frames, from the rate the core reports.
uint64_t ticksAfter(const retro_system_av_info& av, uint64_t frames) {
    return uint64_t(std::floor(double(frames) / av.timing.fps * 1000.0 / 30.0 + 1e-9));
}

uint32_t xrgb(ports::Rgb c);

std::vector<uint32_t> inColours(const uint8_t* display, const ports::Palette& palette) {
    std::vector<uint32_t> out(DisplayBytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = xrgb(palette.levels[display[i]]);
    }
    return out;
}

uint32_t xrgb(ports::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// A picture in one palette shown in another.
std::vector<uint32_t> recolour(const std::vector<uint32_t>& picture, const ports::Palette& from, const ports::Palette& to) {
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
    std::vector<std::pair<unsigned, bool>> keys = {};  // through the keyboard callback
};
using Script = std::vector<Change>;

// Runs the script for `frames` frames; the picture after each frame, and whether it was a dupe.
struct Played {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<bool> duped;
};
Played play(Frontend& f, const Script& script, int frames) {
    Played p;
    Pad pad;
    auto next = script.begin();
    for (int frame = 1; frame <= frames; ++frame) {
        for (; next != script.end() && next->frame == frame; ++next) {
            pad = next->pad;
            for (auto [key, down] : next->keys) f.key(key, down);
        }
        f.run(pad);
        p.pictures.push_back(f.picture);
        p.duped.push_back(f.lastDuped);
    }
    return p;
}

// The headless runner's key script for the same changes: an event seen at the
// start of frame n comes after the ticks of the first n - 1 frames.
std::string headlessKeys(const retro_system_av_info& av, const Script& script) {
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
Headless runHeadless(const test::Workspace& ws, uint32_t seed, uint64_t ticks, const std::filesystem::path& settings,
                     const std::string& keys) {
    const auto keysFile = ws.path() / "keys.txt", raw = ws.path() / "ticks.raw", dump = ws.path() / "dump.json";
    std::ofstream(keysFile) << keys;
    const std::string command = std::string(MORVATHELQUINT_HEADLESS) + " --seed " + std::to_string(seed) +
                                " --ticks " + std::to_string(ticks) + " --settings '" + settings.string() +
                                "' --keys '" + keysFile.string() + "' --raw '" + raw.string() +
                                "' --every-tick --dump '" + dump.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const auto bytes = test::readBytes(dump);
    return {test::readBytes(raw), std::string(bytes.begin(), bytes.end())};
}

// Each frame shows the headless display of the ticks run so far, and a frame
// without a new tick is a dupe; the first frame, before any tick, shows the
// display as the handheld powers on.
void expectSameFrames(const retro_system_av_info& av, const Played& played, const Headless& headless,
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

// Through the intro, the title and the menu into a game, steering with the
// D-pad, the stick and the keypad, firing with A and B.
const Script IntoAGame = {
    {5, {bit(RETRO_DEVICE_ID_JOYPAD_START)}, "press select"},
    {8, {}, "release select"},
    {20, {bit(RETRO_DEVICE_ID_JOYPAD_START)}, "press select"},
    {23, {}, "release select"},
    {40, {bit(RETRO_DEVICE_ID_JOYPAD_START)}, "press select"},
    {43, {}, "release select"},
    {60, {bit(RETRO_DEVICE_ID_JOYPAD_A)}, "press digit5"},
    {70, {bit(RETRO_DEVICE_ID_JOYPAD_A) | bit(RETRO_DEVICE_ID_JOYPAD_RIGHT)}, "press digit6"},
    {90, {bit(RETRO_DEVICE_ID_JOYPAD_A) | bit(RETRO_DEVICE_ID_JOYPAD_RIGHT) | bit(RETRO_DEVICE_ID_JOYPAD_UP)},
     "release digit6; press digit3"},
    {110, {bit(RETRO_DEVICE_ID_JOYPAD_A)}, "release digit3"},
    {120, {bit(RETRO_DEVICE_ID_JOYPAD_A), -32768, 0}, "press digit4"},
    {140, {bit(RETRO_DEVICE_ID_JOYPAD_A), 0, 30000}, "release digit4; press digit8"},
    {150, {bit(RETRO_DEVICE_ID_JOYPAD_A)}, "press digit9; release digit8", {{RETROK_KP3, true}}},
    {170, {bit(RETRO_DEVICE_ID_JOYPAD_A)}, "release digit9", {{RETROK_KP3, false}}},
    {180, {bit(RETRO_DEVICE_ID_JOYPAD_B)}, ""},  // B fires too: "5" stays down
    {200, {}, "release digit5"},
    {210, {}, "press digit1", {{RETROK_1, true}}},
    {230, {}, "release digit1", {{RETROK_1, false}}},
};

TEST_F(Seeded, FirstFramesAreTheHeadlessDisplaysInTheChosenPalette) {
    auto o = options();
    o.variables[PaletteKey] = "lcd";
    Played played;
    retro_system_av_info av{};
    {
        Frontend f(CorePath, o);
        ASSERT_TRUE(f.load());
        av = f.av;
        played = play(f, IntoAGame, 400);
    }
    const Headless headless = runHeadless(ws, 7, ticksAfter(av, 400), ws.path() / "headless.settings", headlessKeys(av, IntoAGame));
    expectSameFrames(av, played, headless, *ports::findPalette("lcd"), "lcd");
    // The script reaches a game (3), which may already be over (4).
    const bool reached = headless.dump.find("\"screenState\": 3") != std::string::npos ||
                        headless.dump.find("\"screenState\": 4") != std::string::npos;
    EXPECT_TRUE(reached) << headless.dump.substr(0, 300);
}

TEST_F(Seeded, GameTimeIsThirtyMillisecondsATickAtTheReportedRate) {
    for (bool canDupe : {true, false}) {
        auto o = options();
        o.canDupe = canDupe;
        Frontend f(CorePath, o);
        ASSERT_TRUE(f.load());
        ASSERT_GT(f.av.timing.fps, 0);
        uint64_t run = 0;
        for (uint64_t until : {1, 2, 9, 10, 899, 900, 9000}) {
            f.runFrames(int(until - run));
            run = until;
            // Every tick paints, and each paint is shown once; the first frame is shown too.
            const uint64_t newPictures = canDupe ? f.framesShown - 1 : f.framesRun - f.framesDuped - 1;
            if (canDupe) {
                EXPECT_EQ(newPictures, ticksAfter(f.av, until)) << until << " frames";
            } else {
                EXPECT_EQ(f.framesDuped, 0u);
            }
        }
        // 9000 frames at 60 a second are 150 s: 5000 ticks of 30 ms.
        if (f.av.timing.fps == 60) {
            EXPECT_EQ(ticksAfter(f.av, 9000), 5000u);
        }
    }
}

TEST_F(Seeded, AnnouncesAGameWithoutContentAndNamesEveryButton) {
    Frontend f(CorePath, options());
    EXPECT_TRUE(f.supportsNoGame);
    EXPECT_STREQ(f.info.library_name, "Morvathelquint");
    EXPECT_STREQ(f.info.valid_extensions, "");
    EXPECT_FALSE(f.info.need_fullpath);
    ASSERT_TRUE(f.load());
    EXPECT_TRUE(f.pixelFormatSet);
    EXPECT_TRUE(f.keyboardCallback);
    EXPECT_EQ(f.av.geometry.base_width, 96u);
    EXPECT_EQ(f.av.geometry.base_height, 92u);
    EXPECT_FLOAT_EQ(f.av.geometry.aspect_ratio, 96.0f / 92.0f);
    for (unsigned id : {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
                        RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_A, RETRO_DEVICE_ID_JOYPAD_B,
                        RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT}) {
        const std::string prefix = std::to_string(RETRO_DEVICE_JOYPAD) + ":0:" + std::to_string(id) + " ";
        bool named = false;
        for (const auto& d : f.inputDescriptions) named |= d.rfind(prefix, 0) == 0 && d.size() > prefix.size();
        EXPECT_TRUE(named) << "RetroPad button " << id;
    }
    EXPECT_EQ(f.serializeSize() > 0, f.quirks.has_value());
}

// Every options interface offers the palettes; a change shows at the next frame.
TEST_F(Seeded, ThePaletteOptionThroughEachOptionsInterface) {
    std::vector<std::string> names;
    for (const auto& p : ports::palettes()) names.emplace_back(p.name);
    for (unsigned version : {2u, 1u, 0u}) {
        auto o = options();
        o.optionsVersion = version;
        Frontend f(CorePath, o);
        EXPECT_EQ(f.optionsVersionUsed, version);
        ASSERT_EQ(f.options.size(), 1u) << version;
        EXPECT_EQ(f.options[0].key, PaletteKey);
        EXPECT_EQ(f.options[0].values, names) << version;
        EXPECT_EQ(f.options[0].defaultValue, "grey") << version;
        ASSERT_TRUE(f.load());
        f.runFrames(9);
        const ports::Palette* shown = &ports::defaultPalette();
        for (const char* choice : {"amber", "pink", "lcd"}) {
            // The change comes on a frame without a tick: the new colours are shown all the same.
            ASSERT_EQ(ticksAfter(f.av, f.framesRun), ticksAfter(f.av, f.framesRun + 1));
            const auto before = f.picture;
            f.setVariable(PaletteKey, choice);
            f.run();
            ASSERT_FALSE(f.lastDuped) << choice;
            const ports::Palette* now = ports::findPalette(choice);
            if (!now) now = &ports::defaultPalette();  // an unknown name is the default
            EXPECT_EQ(f.picture, recolour(before, *shown, *now)) << "version " << version << ", " << choice;
            shown = now;
            f.run();  // a frame with a tick
        }
    }
}

}  // namespace
