// Steering, the volley table and the ship's box.
#include "game_fixture.h"

namespace {

using gametest::GameTest;

// Checks the ship's controls, first one function at a time and then in a whole frame. steerShip()
// turns the input mask into movement and facing, fireShots() fills free slots of ShotTable
// according to the weapon level, and clampShip() brings the ship back into its box. The last test
// runs frame(), where the order of these steps shows: the ship moves, fires from where it then is,
// and is clamped only afterwards.
struct SteerCase {
    uint32_t mask;
    int speed;
    int x, y, facing;
    int wantX, wantY, wantFacing;
};

TEST_F(GameTest, SteeringMovesByTheSpeedAndSetsTheFacing) {
    // Opposite directions cancel in the position but not in the facing: right wins over left, and
    // up or down alone gives 0. Positions are 8-bit, so 126 + 3 = 129 becomes -127, and -127 - 3 =
    // -130 becomes 126.
    const SteerCase cases[] = {
        {0, 2, 40, 50, 1, 40, 50, 1},  // nothing held: facing kept
        {InputUp, 2, 40, 50, 2, 40, 48, 0},
        {InputDown, 3, 40, 50, 1, 40, 53, 0},
        {InputLeft, 1, 40, 50, 0, 39, 50, 1},
        {InputRight, 2, 40, 50, 0, 42, 50, 2},
        {InputLeft | InputRight, 3, 40, 50, 0, 40, 50, 2},
        {InputUp | InputDown, 3, 40, 50, 1, 40, 50, 0},
        {InputUp | InputLeft, 2, 40, 50, 0, 38, 48, 1},
        {InputDown | InputRight, 3, 40, 50, 1, 43, 53, 2},
        {InputUp | InputDown | InputLeft | InputRight, 2, 40, 50, 1, 40, 50, 2},
        {InputFire, 3, 40, 50, 1, 40, 50, 1},
        {InputRight, 3, 126, 50, 0, -127, 50, 2},  // 8-bit wrap
        {InputUp, 3, 40, -127, 0, 40, 126, 0},
    };
    for (const SteerCase& c : cases) {
        InputMask = c.mask;
        Settings.shipSpeed = uint8_t(c.speed);
        Player.x = int8_t(c.x);
        Player.y = int8_t(c.y);
        Player.facing = int8_t(c.facing);
        steerShip();
        EXPECT_EQ(Player.x, c.wantX) << "mask " << c.mask;
        EXPECT_EQ(Player.y, c.wantY) << "mask " << c.mask;
        EXPECT_EQ(Player.facing, c.wantFacing) << "mask " << c.mask;
    }
}

struct StartedShot {
    int slot, x, y, dx, dy;
};

TEST_F(GameTest, EachWeaponLevelFiresItsVolley) {
    // Each kind of shot has its own group of five slots, starting at 0, 5, 10, 15 and 20. For a
    // ship at 40,50 the start columns are 8, 12 or 4 to the right of it, and the row is 4 below.
    const StartedShot straight{0, 48, 54, 0, -5}, innerRight{5, 52, 54, 1, -5}, innerLeft{10, 44, 54, -1, -5},
        outerRight{15, 52, 54, 2, -4}, outerLeft{20, 44, 54, -2, -4};
    const std::vector<StartedShot> volleys[] = {
        {straight},
        {innerRight, innerLeft},
        {straight, outerRight, outerLeft},
        {innerRight, innerLeft, outerRight, outerLeft},
        {straight, innerRight, innerLeft, outerRight, outerLeft},
    };
    // Goes past both ends on purpose: levels -1, 5 and 6 must fire nothing.
    for (int weapon = -1; weapon <= 6; ++weapon) {
        // Without clearing, the shots of the previous level would hold the first slots and push
        // the new ones further on.
        hostMemset(ShotTable, 0, ShotTableBytes);
        Player.x = 40;
        Player.y = 50;
        Player.weaponLevel = int8_t(weapon);
        InputMask = InputFire;
        fireShots();
        const std::vector<StartedShot> none;
        const auto& want = weapon >= 0 && weapon <= 4 ? volleys[weapon] : none;
        EXPECT_EQ(activeShots(), int(want.size())) << "weapon " << weapon;
        for (const StartedShot& s : want) {
            const Shot& got = ShotTable[s.slot];
            EXPECT_EQ(got.active, 1) << "weapon " << weapon << " slot " << s.slot;
            EXPECT_EQ(got.x, s.x) << "weapon " << weapon << " slot " << s.slot;
            EXPECT_EQ(got.y, s.y) << "weapon " << weapon << " slot " << s.slot;
            EXPECT_EQ(got.dx, s.dx) << "weapon " << weapon << " slot " << s.slot;
            EXPECT_EQ(got.dy, s.dy) << "weapon " << weapon << " slot " << s.slot;
        }
    }
    hostMemset(ShotTable, 0, ShotTableBytes);
    Player.weaponLevel = 4;
    InputMask = InputUp | InputLeft | InputRight | InputDown;
    fireShots();
    EXPECT_EQ(activeShots(), 0) << "no fire without the fire bit";
}

TEST_F(GameTest, AGroupFiresFromItsLowestFreeSlotOrNotAtAll) {
    Player.weaponLevel = 4;
    InputMask = InputFire;
    // Leaves slots 2 and 4 free in the first group, so the shot must take 2 and leave 4 empty.
    for (int k : {0, 1, 3}) shot(k, 10, 10, 0, -5);
    for (int k = 5; k < 10; ++k) shot(k, 10, 10, 1, -5);
    fireShots();
    EXPECT_EQ(ShotTable[2].active, 1);
    EXPECT_EQ(ShotTable[2].x, Player.x + 8);
    EXPECT_EQ(ShotTable[4].active, 0);
    // The shots placed above stand at column 10, so an overwritten slot would show a different
    // one.
    for (int k = 5; k < 10; ++k) EXPECT_EQ(ShotTable[k].x, 10) << "a full group fires nothing";
    EXPECT_EQ(ShotTable[10].active, 1);
    EXPECT_EQ(ShotTable[15].active, 1);
    EXPECT_EQ(ShotTable[20].active, 1);
    EXPECT_EQ(activeShots(), 3 + 5 + 4) << "one new shot in each group with a free slot";
}

TEST_F(GameTest, TheClampKeepsTheShipInItsBox) {
    struct Case {
        int x, y, clampedX, clampedY;
    };
    // The box spans columns 1 to 80 and rows 1 to 68, edges included: 80,68 stays as it is, and
    // 81,69 is moved back to it.
    const Case cases[] = {
        {0, 0, 1, 1},     {1, 1, 1, 1},      {-5, 70, 1, 68},  {80, 68, 80, 68}, {81, 69, 80, 68},
        {83, -2, 80, 1},  {-128, 127, 1, 68}, {127, -128, 80, 1}, {40, 65, 40, 65},
    };
    for (const Case& c : cases) {
        Player.x = int8_t(c.x);
        Player.y = int8_t(c.y);
        clampShip();
        EXPECT_EQ(Player.x, c.clampedX) << c.x << "," << c.y;
        EXPECT_EQ(Player.y, c.clampedY) << c.x << "," << c.y;
    }
}

TEST_F(GameTest, VolleysAtTheBoxEdgesStartFromTheUnclampedShip) {
    Settings.shipSpeed = 3;
    Player.weaponLevel = 3;
    Player.x = 80;
    Player.y = 40;
    InputMask = InputRight | InputFire;
    // The ship steps to 80 + 3 = 83, so the right-hand shots start at 83 + 12 = 95. Their next
    // step, by 1 or 2 columns, takes them off the screen. The left-hand shot in slot 10 starts at
    // 87 and lives on.
    frame();
    // Both right-hand shots start at column 95, are plotted there and leave at once.
    EXPECT_EQ(back(95, 44), 3);
    EXPECT_EQ(ShotTable[5].active, 0);
    EXPECT_EQ(ShotTable[15].active, 0);
    EXPECT_EQ(ShotTable[10].active, 1);
    // The clamp has brought the ship back from 83.
    EXPECT_EQ(Player.x, 80);

    quietWorld();
    Settings.shipSpeed = 3;
    Player.x = 40;
    Player.y = 1;
    InputMask = InputUp | InputFire;
    // The ship goes from row 1 to 1 - 3 = -2, its shot starts 4 rows lower at 2, and the move by
    // -5 ends at -3.
    frame();
    EXPECT_EQ(back(48, 2), 3) << "the straight shot starts at row 2 under a ship at row -2";
    EXPECT_EQ(ShotTable[0].active, 0) << "moved to row -3 and retired";
    EXPECT_EQ(Player.y, 1);
}

}  // namespace
