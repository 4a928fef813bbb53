// Start-up's world, the main menu's game set-up, and what one game leaves the next.
#include "game_fixture.h"

namespace {

using gametest::GameTest;
using gametest::Lcg;

struct BootedWorld {
    std::vector<Ufo> ufos;
    uint32_t randomAfter;
};

BootedWorld bootWorld(const test::Workspace& ws, uint32_t seed) {
    device::Device dev(ws.options(seed));
    dev.boot();
    BootedWorld world{std::vector<Ufo>(UfoTable, UfoTable + UfoCount), RandomState};
    EXPECT_EQ(liveUfoCount, InitialUfoCount);
    EXPECT_EQ(level, StartLevel);
    EXPECT_EQ(gameTicks, 0u);
    EXPECT_EQ(Player.x, ShipStartX);
    EXPECT_EQ(Player.y, ShipStartY);
    EXPECT_EQ(Player.lives, StartLives);
    EXPECT_EQ(Player.facing, 0);
    EXPECT_EQ(Player.weaponLevel, 0);
    EXPECT_EQ(Player.score, 0);
    EXPECT_EQ(Player.upgradeBase, 0);
    for (int k = 0; k < ShotCount; ++k) EXPECT_EQ(ShotTable[k].active, 0) << k;
    // What a long game leaves behind must not reach the next boot.
    liveUfoCount = 200;
    level = 90;
    Player = PlayerRecord{10, 20, 2, 4, -1, 5000, 4000};
    dev.teardown();
    return world;
}

TEST(GameWorld, StartUpPlacesEightUfosFromTheSeededGenerator) {
    test::Workspace ws;
    const BootedWorld world = bootWorld(ws, 1234);
    Lcg reference{1234};
    for (int j = 0; j < InitialUfoCount; ++j) {
        EXPECT_EQ(world.ufos[j].alive, 1) << j;
        EXPECT_EQ(world.ufos[j].x, 10 + int(reference.next(76))) << j;
        EXPECT_EQ(world.ufos[j].y, 0) << j;
    }
    for (int j = InitialUfoCount; j < UfoCount; ++j) EXPECT_EQ(world.ufos[j].alive, 0) << j;
    EXPECT_EQ(world.randomAfter, reference.state);
}

TEST(GameWorld, ASecondBootInTheSameProcessStartsTheSameWorld) {
    test::Workspace ws;
    const BootedWorld first = bootWorld(ws, 99);
    const BootedWorld second = bootWorld(ws, 99);
    for (int j = 0; j < UfoCount; ++j) {
        EXPECT_EQ(first.ufos[j].x, second.ufos[j].x) << j;
        EXPECT_EQ(first.ufos[j].alive, second.ufos[j].alive) << j;
    }
    EXPECT_EQ(first.randomAfter, second.randomAfter);
}

TEST(GameWorld, AStoredOptionOfElevenWaitsForTheMainMenu) {
    test::Workspace ws;
    std::vector<uint8_t> record(16, 0);
    record[12] = 11;
    record[13] = DefaultShipSpeed;
    test::writeBytes(ws.settings(), test::storeOf(16, record));
    device::Device dev(ws.options(5));
    dev.boot();
    ASSERT_EQ(screenState, Title);
    EXPECT_EQ(liveUfoCount, InitialUfoCount) << "start-up does not read the option";
    EXPECT_EQ(UfoTable[8].alive, 0);
    dev.key(KeyEventPress, KeySelect);  // to the main menu
    dev.key(KeyEventRelease, KeySelect);
    dev.tick();  // one menu paint sets up the game
    EXPECT_EQ(liveUfoCount, 11);
    for (int j = 0; j < 11; ++j) EXPECT_EQ(UfoTable[j].alive, 1) << j;
    EXPECT_EQ(UfoTable[11].alive, 0);
    dev.key(KeyEventPress, KeySelect);  // "new game"
    ASSERT_EQ(screenState, Game);
    const uint32_t ticks = gameTicks;
    for (int tick = 0; tick < 30; ++tick) dev.tick();
    EXPECT_EQ(gameTicks, ticks + 30) << "the timer counts while the game is shown";
    dev.teardown();
}

TEST_F(GameTest, SetUpGamePreparesTheOptionsUfosAndLeavesTheRest) {
    for (int j = 0; j < 8; ++j) ufo(j, 20 + j, 40 + j);
    Player = PlayerRecord{10, 20, 1, 4, -1, 777, 600};
    gameTicks = 123;
    level = 40;
    liveUfoCount = 31;
    for (int k = 0; k < ShotCount; ++k) shot(k, k, 30, 0, -5);
    Settings.ufoCount = 5;
    Lcg reference{RandomState};

    setUpGame();

    EXPECT_EQ(Player.score, 0);
    EXPECT_EQ(Player.lives, StartLives);
    EXPECT_EQ(Player.upgradeBase, 0);
    EXPECT_EQ(level, StartLevel);
    EXPECT_EQ(liveUfoCount, 5);
    EXPECT_EQ(activeShots(), 0);
    for (int k = 0; k < ShotCount; ++k) EXPECT_EQ(ShotTable[k].x, 0) << "every slot filled with zeros";
    // The ship, its weapon and the tick count carry over into the next game.
    EXPECT_EQ(Player.x, 10);
    EXPECT_EQ(Player.y, 20);
    EXPECT_EQ(Player.facing, 1);
    EXPECT_EQ(Player.weaponLevel, 4);
    EXPECT_EQ(gameTicks, 123u);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(UfoTable[j].x, 10 + int(reference.next(76))) << j;
        EXPECT_EQ(UfoTable[j].y, 0) << j;
    }
    for (int j = 5; j < 8; ++j) {
        EXPECT_EQ(UfoTable[j].x, 20 + j) << "records above the option keep their place";
        EXPECT_EQ(UfoTable[j].y, 40 + j);
        EXPECT_EQ(UfoTable[j].alive, 1);
    }
    EXPECT_EQ(RandomState, reference.state);
}

TEST_F(GameTest, AGameWithFewerUfosGainsTheRecordsStartUpPrepared) {
    // Start-up prepared records 0..7; a game with the option at 5 brings 5..7 in as the count grows.
    dev.teardown();
    dev.boot();
    const Ufo fromStartUp = UfoTable[6];
    screenState = Game;
    Settings.ufoCount = 5;
    setUpGame();
    EXPECT_EQ(UfoTable[6].x, fromStartUp.x);
    gameTicks = 0;
    for (int tick = 0; tick < 200; ++tick) difficultyTick();
    EXPECT_EQ(liveUfoCount, 7);
    const Ufo beyond = UfoTable[7];
    Lcg reference{RandomState};
    int driftX = 0, driftY = 0;
    for (int j = 0; j < 7; ++j) {
        driftX = int(reference.next(9)) - 4;
        driftY = int(reference.next(level)) - 1;
    }
    ufoStep();
    EXPECT_EQ(RandomState, reference.state) << "seven visited, two draws each";
    EXPECT_EQ(UfoTable[6].x, fromStartUp.x + driftX);
    EXPECT_EQ(UfoTable[6].y, fromStartUp.y + driftY);
    EXPECT_EQ(UfoTable[7].x, beyond.x);
    EXPECT_EQ(UfoTable[7].y, beyond.y);
}

TEST_F(GameTest, ADamagedUfoCountPreparesOnlyTheTablesRecords) {
    // Canaries on both sides of a stand-in table show any write past its ends.
    std::vector<Ufo> guarded(UfoCount + 32, Ufo{0x55, 0x55, 0x55, 0x55});
    Ufo* const original = UfoTable;
    UfoTable = guarded.data() + 16;
    hostMemset(UfoTable, 0, UfoTableBytes);
    Settings.ufoCount = 200;
    Lcg reference{RandomState};

    setUpGame();
    EXPECT_EQ(liveUfoCount, 200) << "the option is used as read";
    for (int j = 0; j < UfoCount; ++j) EXPECT_EQ(UfoTable[j].alive, 1) << j;
    for (int j = 0; j < UfoCount; ++j) reference.next(76);
    EXPECT_EQ(RandomState, reference.state);

    for (int f = 0; f < 50; ++f) frame();
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(guarded[j].x, 0x55) << j;
        EXPECT_EQ(guarded[16 + UfoCount + j].x, 0x55) << j;
        EXPECT_EQ(guarded[16 + UfoCount + j].alive, 0x55) << j;
    }
    UfoTable = original;
}

TEST_F(GameTest, TheFrameRunsItsStepsInOrder) {
    // A volley started this frame is plotted at its start; hits see the moved shot;
    // the ship test sees the unclamped ship; the ship is drawn last and clamped.
    Settings.shipSpeed = 3;
    Player.x = 80;
    Player.y = 30;
    InputMask = InputRight | InputFire;
    Lcg reference{RandomState};
    const int driftX = int(reference.next(9)) - 4, driftY = int(reference.next(level)) - 1;
    // After its drift the UFO's centre is 10 columns right of the unclamped ship's (91, 38).
    ufo(0, 97 - driftX, 34 - driftY);

    frame();

    EXPECT_EQ(back(91, 34), 3) << "straight shot plotted at its start";
    EXPECT_EQ(Player.lives, StartLives - 1) << "rammed at x 83, before the clamp";
    EXPECT_EQ(Player.x, ShipStartX);
    EXPECT_EQ(Player.y, ShipStartY);
    EXPECT_EQ(UfoTable[0].y, 0);
    reference.next(76);
    EXPECT_EQ(RandomState, reference.state);
    // Without the ram, the same frame clamps the ship back to column 80.
    quietWorld();
    Settings.shipSpeed = 3;
    Player.x = 80;
    Player.y = 30;
    InputMask = InputRight;
    frame();
    EXPECT_EQ(Player.x, ShipMaxX);
}

}  // namespace
