// A session of the core from load to unload: the settings file in the
// frontend's folders, reset, and controls released when the controller changes.
#include "drive.h"

namespace {

using namespace lrtest;

const Pad Start{bit(RETRO_DEVICE_ID_JOYPAD_START)};
const Pad Fire{bit(RETRO_DEVICE_ID_JOYPAD_A)};
const Pad Down{bit(RETRO_DEVICE_ID_JOYPAD_DOWN)};

// From the intro into a game, then fire until the game is over (about 1,000 ticks).
const Script AGameToItsEnd = {
    {5, Start, "press select"}, {8, {}, "release select"},
    {20, Start, "press select"}, {23, {}, "release select"},
    {40, Start, "press select"}, {43, {}, "release select"},
    {60, Fire, "press digit5"},
};
constexpr int AGameFrames = 2400;

// From the title to the hiscores: the third entry of the menu.
const Script ToTheHiscores = {
    {5, Start, "press select"}, {8, {}, "release select"},
    {12, Down, "press digit8"}, {15, {}, "release digit8"},
    {18, Down, "press digit8"}, {21, {}, "release digit8"},
    {25, Start, "press select"}, {28, {}, "release select"},
};

// The first number after `key` in the runner's state dump.
long numberAfter(const std::string& dump, const std::string& key) {
    const auto at = dump.find(key);
    if (at == std::string::npos) return -1;
    const auto digits = dump.find_first_of("-0123456789", at + key.size());
    return std::strtol(dump.c_str() + digits, nullptr, 10);
}

TEST_F(Seeded, TheSettingsFileIsStoredAtUnloadAndTheNextLoadFindsTheHiscores) {
    retro_system_av_info av{};
    {
        Frontend f(CorePath, options());
        ASSERT_TRUE(f.load());
        EXPECT_FALSE(std::filesystem::exists(saved()));
        av = f.av;
        play(f, AGameToItsEnd, AGameFrames);
        f.unload();
        ASSERT_TRUE(std::filesystem::exists(saved()));
        EXPECT_FALSE(std::filesystem::exists(ws.path() / "system" / "morvathelquint.settings"));
    }
    // The headless runner from the same file shows the same hiscores, which are not zero.
    const auto settings = ws.path() / "headless.settings";
    std::filesystem::copy_file(saved(), settings);
    Played second;
    {
        Frontend f(CorePath, options());
        ASSERT_TRUE(f.load());
        second = play(f, ToTheHiscores, 60);
    }
    const Headless headless = runHeadless(ws, 7, ticksAfter(av, 60), settings, headlessKeys(av, ToTheHiscores));
    expectSameFrames(av, second, headless, ports::defaultPalette(), "hiscores");
    EXPECT_EQ(numberAfter(headless.dump, "\"screenState\""), 6) << "the hiscores screen";
    EXPECT_GT(numberAfter(headless.dump, "\"hiscores\""), 0) << headless.dump;
}

// A state taken over an empty table, loaded over a settings file of any record
// length that holds 300, 200, 100: the unload stores nothing of the state's.
TEST_F(Seeded, ALoadedStateLeavesTheSettingsFileOfEveryRecordLength) {
    std::vector<uint8_t> state;
    {
        Frontend f(CorePath, options());
        ASSERT_TRUE(f.load());
        play(f, {}, 10);
        state = f.serialize();
        ASSERT_FALSE(state.empty());
    }
    for (const uint16_t length : {12, 16, 20}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> record(length, 0xE0);
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < 4; ++b) record[std::size_t(4 * i + b)] = uint8_t((300 - 100 * i) >> (8 * b));
        const std::vector<uint8_t> file = test::storeOf(length, record);
        test::writeBytes(saved(), file);
        Frontend f(CorePath, options());
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.unserialize(state));
        play(f, {}, 20);
        f.unload();
        EXPECT_EQ(test::readBytes(saved()), file);
    }
}

// Without a save directory the file goes to the system directory; a frontend
// that ends without unloading the game still gets a whole file.
TEST_F(Seeded, TheSettingsFileInTheSystemDirectoryAndAtDeinitAlone) {
    for (bool unload : {true, false}) {
        auto o = options();
        o.saveDirectory.clear();
        const auto file = ws.path() / "system" / "morvathelquint.settings";
        std::filesystem::remove(file);
        {
            Frontend f(CorePath, o);
            f.unloadAtEnd = unload;
            ASSERT_TRUE(f.load());
            play(f, AGameToItsEnd, 400);
        }
        ASSERT_TRUE(std::filesystem::exists(file)) << (unload ? "unload" : "deinit");
        EXPECT_FALSE(std::filesystem::exists(saved()));
        // A file the game reads back: the next start goes straight to the title.
        Frontend f(CorePath, o);
        ASSERT_TRUE(f.load());
        const Played p = play(f, {}, 20);
        const Headless headless = runHeadless(ws, 7, ticksAfter(f.av, 20), file, "");
        expectSameFrames(f.av, p, headless, ports::defaultPalette(), "title");
        EXPECT_EQ(numberAfter(headless.dump, "\"screenState\""), 1);
    }
}

// A save that fails is told in the frontend's log; the frontend goes on.
TEST_F(Seeded, ASettingsFileThatCannotBeWrittenIsToldInTheLog) {
    auto o = options();
    o.saveDirectory = ws.path() / "a-file";
    std::ofstream(o.saveDirectory) << "not a folder";
    Frontend f(CorePath, o);
    ASSERT_TRUE(f.load());
    play(f, AGameToItsEnd, 100);
    f.unload();
    bool told = false;
    for (const auto& line : f.log) told |= line.find("settings not saved") != std::string::npos;
    EXPECT_TRUE(told);
}

// A reset is a fresh boot: the settings stored and read back, the clock from
// zero, and the seed drawn from the session.
TEST_F(Seeded, ResetStartsAsAFreshBoot) {
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    play(f, AGameToItsEnd, 300);
    f.reset();
    const auto settings = ws.path() / "headless.settings";
    std::filesystem::copy_file(saved(), settings);
    const Played after = play(f, ToTheHiscores, 100);
    const Headless headless = runHeadless(ws, libretro::resetSeed(7, 300), ticksAfter(f.av, 100), settings,
                                          headlessKeys(f.av, ToTheHiscores));
    expectSameFrames(f.av, after, headless, ports::defaultPalette(), "after the reset");
    EXPECT_EQ(numberAfter(headless.dump, "\"screenState\""), 6);
}

// A key held, then the controller changes: everything held is let go, and the
// key, still down on the polled keyboard, is pressed again at the next frame.
TEST_F(Seeded, ChangingTheControllerReleasesWhatIsHeld) {
    const Script intoAGame(AGameToItsEnd.begin(), AGameToItsEnd.end() - 1);
    Frontend f(CorePath, options());
    ASSERT_TRUE(f.load());
    Played p = play(f, intoAGame, 80);
    f.key(RETROK_RIGHT, true);
    for (int k = 0; k < 20; ++k) {
        f.run();
        p.pictures.push_back(f.picture), p.duped.push_back(f.lastDuped);
    }
    f.plugController(0, RETRO_DEVICE_JOYPAD);
    for (int k = 0; k < 40; ++k) {
        f.run();
        p.pictures.push_back(f.picture), p.duped.push_back(f.lastDuped);
    }
    Script keys = intoAGame;
    keys.push_back({81, {}, "press digit6"});
    keys.push_back({101, {}, "release digit6; press digit6"});
    const Headless headless = runHeadless(ws, 7, ticksAfter(f.av, 140), ws.path() / "headless.settings",
                                          headlessKeys(f.av, keys));
    expectSameFrames(f.av, p, headless, ports::defaultPalette(), "controller changed");
    EXPECT_EQ(numberAfter(headless.dump, "\"screenState\""), 3);
}

}  // namespace
