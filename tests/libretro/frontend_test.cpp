// The core as a libretro frontend drives it: loaded with dlopen, run frame by
// frame, held to the headless runner's displays for the same keys.
#include <gtest/gtest.h>

#include "drive.h"
#include "ports/libretro/keyboard.h"

namespace {

using namespace lrtest;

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
    {180, {bit(RETRO_DEVICE_ID_JOYPAD_B)}, ""},  // from A to B in one frame: "5" stays down
    {200, {}, "release digit5"},
    {210, {}, "press digit1", {{RETROK_1, true}}},
    {230, {}, "release digit1", {{RETROK_1, false}}},
};

// With the RetroPad read as a bitmask and button by button, in two palettes.
TEST_F(Seeded, FirstFramesAreTheHeadlessDisplaysInTheChosenPalette) {
    for (const auto& [bitmasks, palette] : {std::pair{true, "lcd"}, std::pair{false, "amber"}}) {
        auto o = options();
        o.variables[PaletteKey] = palette;
        o.bitmasks = bitmasks;
        std::filesystem::remove_all(ws.path() / "saves");
        Played played;
        retro_system_av_info av{};
        {
            Frontend f(CorePath, o);
            ASSERT_TRUE(f.load());
            av = f.av;
            played = play(f, IntoAGame, 400);
        }
        const auto settings = ws.path() / "headless.settings";
        std::filesystem::remove(settings);
        const Headless headless = runHeadless(ws, 7, ticksAfter(av, 400), settings, headlessKeys(av, IntoAGame));
        expectSameFrames(av, played, headless, *ports::findPalette(palette), palette);
        // The script reaches a game (3), which may already be over (4).
        const bool reached = headless.dump.find("\"screenState\": 3") != std::string::npos ||
                             headless.dump.find("\"screenState\": 4") != std::string::npos;
        EXPECT_TRUE(reached) << headless.dump.substr(0, 300);
    }
}

// Input movies are the values of input_state in the order they were asked for:
// every frame asks the same questions, whatever is held.
TEST_F(Seeded, EveryFrameReadsTheSameInputs) {
    for (bool bitmasks : {true, false}) {
        auto o = options();
        o.bitmasks = bitmasks;
        Frontend f(CorePath, o);
        ASSERT_TRUE(f.load());
        f.run();
        const auto first = f.lastCalls;
        EXPECT_EQ(first.size(), (bitmasks ? 3u : 10u) + libretro::KeyboardKeys) << "the pad, then every key";
        Pad pad;
        auto next = IntoAGame.begin();
        for (int frame = 2; frame <= 300; ++frame) {
            for (; next != IntoAGame.end() && next->frame == frame; ++next) {
                pad = next->pad;
                for (auto [key, down] : next->keys) f.key(key, down);
            }
            f.run(pad);
            ASSERT_EQ(f.lastCalls, first) << "frame " << frame;
        }
    }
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

// Run-ahead runs frames the player never sees: such a frame hands over no
// picture (where the frontend takes a dupe), and each frame shown is what it
// would have been had none been hidden.
TEST_F(Seeded, AFrameNotShownMakesNoPictureAndTheNextShownIsTheDisplay) {
    for (bool canDupe : {true, false}) {
        auto o = options();
        o.canDupe = canDupe;
        std::filesystem::remove_all(ws.path() / "saves");
        Played allShown;
        {
            Frontend f(CorePath, o);
            ASSERT_TRUE(f.load());
            allShown = play(f, IntoAGame, 400);
        }
        std::filesystem::remove_all(ws.path() / "saves");
        Frontend f(CorePath, o);
        ASSERT_TRUE(f.load());
        // One, two and three frames hidden in turn, between frames shown.
        const auto shown = [](int frame) {
            return frame % 9 != 1 && frame % 9 != 3 && frame % 9 != 4 && frame % 9 < 6;
        };
        const Played played = play(f, IntoAGame, 400, [&](int frame) { f.videoOn = shown(frame); });
        for (std::size_t k = 0; k < played.pictures.size(); ++k) {
            if (shown(int(k + 1))) {
                ASSERT_EQ(played.pictures[k], allShown.pictures[k]) << "frame " << k + 1;
            }
        }
        // Without dupes a picture must be handed over all the same.
        EXPECT_EQ(f.picturesDropped > 0, !canDupe);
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
    EXPECT_FALSE(f.keyboardCallback) << "the keyboard is polled, so run-ahead, netplay and input movies carry it";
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
