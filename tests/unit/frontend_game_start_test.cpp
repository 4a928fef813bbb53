// A new game always starts from its set-up, however fast the keys come, and the
// moments a changed settings record reaches the file before teardown.
#include <gtest/gtest.h>

#include "device/device.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "store/settings.h"
#include "support.h"

namespace {

void select(device::Device& dev) {
    dev.key(KeyEventPress, KeySelect);
    dev.key(KeyEventRelease, KeySelect);
}

std::vector<uint8_t> settingsRecord(uint32_t best, uint8_t ufoCount, uint8_t shipSpeed) {
    return {uint8_t(best),
            uint8_t(best >> 8),
            uint8_t(best >> 16),
            uint8_t(best >> 24),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            ufoCount,
            shipSpeed,
            0,
            0};
}

// Ends the game in the next frame: the last ship, a UFO where the ship will be.
void lastRam(device::Device& dev, int32_t score) {
    Player.lives = 0;
    Player.score = score;
    for (int j = 0; j < visitedUfoCount(); ++j) UfoTable[j].alive = 0;
    UfoTable[0] = Ufo{int8_t(Player.x), int8_t(Player.y + 4), 1, 0};
    dev.tick();
    ASSERT_EQ(screenState, GameOver);
}

TEST(GameStart, TwoSelectsBetweenTicksStartFromTheSetUp) {
    test::Workspace ws;
    test::writeBytes(ws.settings(), test::storeOf(16, settingsRecord(0, 5, 2)));
    device::Device dev(ws.options(3));
    dev.boot();
    ASSERT_EQ(screenState, Title);
    // Title, then the menu and at once "new game", before any menu frame.
    select(dev);
    select(dev);
    ASSERT_EQ(screenState, Game);
    EXPECT_EQ(liveUfoCount, 5) << "the stored UFO count, not start-up's 8";

    dev.tick();
    lastRam(dev, 4321);
    EXPECT_EQ(Settings.hiscores[0], 4321u);
    // Game over, then the menu and "new game" between two ticks: a new game, not
    // the old one going on.
    select(dev);
    select(dev);
    ASSERT_EQ(screenState, Game);
    EXPECT_EQ(Player.lives, StartLives);
    EXPECT_EQ(Player.score, 0);
    dev.tick();
    lastRam(dev, 4321);
    EXPECT_EQ(Settings.hiscores[0], 4321u);
    EXPECT_EQ(Settings.hiscores[1], 4321u) << "the second game is a run of its own";
    EXPECT_EQ(Settings.hiscores[2], 0u) << "and each run is entered once";
    dev.teardown();
}

TEST(GameStart, BackFromAGameThenTwoSelectsStartsAfresh) {
    test::Workspace ws;
    device::Device dev(ws.options(3));
    dev.boot();
    screenState = MainMenu;
    dev.tick();  // a menu frame sets the game up
    select(dev);
    dev.tick();
    Player.score = 99;
    dev.key(KeyEventPress, KeyBack);
    ASSERT_EQ(screenState, Title);
    select(dev);
    select(dev);
    ASSERT_EQ(screenState, Game);
    EXPECT_EQ(Player.score, 0);
    dev.teardown();
}

// The file's record 0, as the store writes it.
std::vector<uint8_t> storedRecord(const test::Workspace& ws) {
    const auto bytes = test::readBytes(ws.settings());
    if (bytes.size() < 4 + 16 + 8) return {};
    return std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 20);
}

TEST(StoreMoments, ANewHiscoreAndAChangedOptionReachTheFileAtOnce) {
    test::Workspace ws;
    device::Device dev(ws.options(3));
    dev.boot();
    screenState = MainMenu;
    dev.tick();
    select(dev);
    dev.tick();
    lastRam(dev, 250);
    EXPECT_EQ(storedRecord(ws), settingsRecord(250, DefaultUfoCount, DefaultShipSpeed)) << "at game over";

    // Options: step the ship speed, leave with back.
    screenState = Options;
    OptionsCursor = 0;
    select(dev);
    dev.key(KeyEventPress, KeyBack);
    ASSERT_EQ(screenState, MainMenu);
    EXPECT_EQ(storedRecord(ws), settingsRecord(250, DefaultUfoCount, 3)) << "on leaving the options";

    // Leaving without a change writes nothing: the file stays as it is even if it
    // goes away.
    std::filesystem::remove(ws.settings());
    screenState = Options;
    dev.key(KeyEventPress, KeyBack);
    EXPECT_FALSE(std::filesystem::exists(ws.settings()));
    // Teardown still stores: the record the run last wrote, as it finds none.
    dev.teardown();
    EXPECT_EQ(storedRecord(ws), settingsRecord(250, DefaultUfoCount, 3));
}

}  // namespace
