// The ship's steering, its volleys and the box it is kept in.
#include "game/world.h"
#include "store/settings.h"

namespace {

struct VolleyGroup {
    int firstSlot;
    int8_t startX;  // from the ship's x; the start row is always y + 4
    int8_t dx, dy;
    uint8_t weaponLevels;  // bit w set: fired at weaponLevel w
};

constexpr uint8_t levels(int a, int b, int c) { return uint8_t(1u << a | 1u << b | 1u << c); }

// In firing order: straight, inner right, inner left, outer right, outer left.
constexpr VolleyGroup Volley[] = {
    {0, 8, 0, -5, levels(0, 2, 4)},
    {5, 12, 1, -5, levels(1, 3, 4)},
    {10, 4, -1, -5, levels(1, 3, 4)},
    {15, 12, 2, -4, levels(2, 3, 4)},
    {20, 4, -2, -4, levels(2, 3, 4)},
};
constexpr int8_t ShotStartRow = 4;

bool fires(const VolleyGroup& group) {
    const int w = Player.weaponLevel;
    return w >= 0 && w <= TopWeaponLevel && (group.weaponLevels >> w & 1u);
}

void startShot(const VolleyGroup& group) {
    for (int k = group.firstSlot; k < group.firstSlot + ShotGroupSize; ++k) {
        Shot& shot = ShotTable[k];
        if (shot.active) continue;
        shot.active = 1;
        shot.x = int8_t(Player.x + group.startX);
        shot.y = int8_t(Player.y + ShotStartRow);
        shot.dx = group.dx;
        shot.dy = group.dy;
        return;
    }
}

}  // namespace

void steerShip() {
    const int s = Settings.shipSpeed;
    if (InputMask & InputUp) {
        Player.y = int8_t(Player.y - s);
        Player.facing = 0;
    }
    if (InputMask & InputDown) {
        Player.y = int8_t(Player.y + s);
        Player.facing = 0;
    }
    if (InputMask & InputLeft) {
        Player.x = int8_t(Player.x - s);
        Player.facing = 1;
    }
    if (InputMask & InputRight) {
        Player.x = int8_t(Player.x + s);
        Player.facing = 2;
    }
}

void fireShots() {
    if (!(InputMask & InputFire)) return;
    for (const VolleyGroup& group : Volley)
        if (fires(group)) startShot(group);
}

void releaseControls(uint32_t bits) {
    InputMask &= ~bits;
    // Letting go of a steering key levels the ship; fire leaves it as it is.
    if (bits & ~uint32_t(InputFire)) Player.facing = 0;
}

void clampShip() {
    if (Player.x <= 0) Player.x = ShipMinX;
    else if (Player.x > ShipMaxX) Player.x = ShipMaxX;
    if (Player.y <= 0) Player.y = ShipMinY;
    else if (Player.y > ShipMaxY) Player.y = ShipMaxY;
}
