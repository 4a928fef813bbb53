// Hits, rams, points, weapon upgrades, lives, the end of a game and the hiscores.
#include "game/world.h"
#include "store/settings.h"

namespace {

int32_t upgradeThreshold(int weaponLevel) {
    const int32_t n = weaponLevel + 1;
    return UpgradePointsUnit * n * n * n;
}

void scoreHit() {
    Player.score = scoreSum(Player.score, 2 * level);
    if (scoreDifference(Player.score, Player.upgradeBase) < upgradeThreshold(Player.weaponLevel)) return;
    if (Player.weaponLevel < TopWeaponLevel) ++Player.weaponLevel;
    Player.upgradeBase = Player.score;
}

}  // namespace

void testShots(int j) {
    const Ufo& ufo = UfoTable[j];
    for (int k = 0; k < ShotCount; ++k) {
        Shot& shot = ShotTable[k];
        if (!shot.active) continue;
        const int dx = shot.x - ufo.x - 4, dy = shot.y - ufo.y - 4;
        if (dx * dx + dy * dy > HitDistanceSquared) continue;
        shot.active = 0;
        respawnUfo(j);
        scoreHit();
        return;
    }
}

void placeShots(ShotPlaces& places) {
    for (int k = 0; k < 32; ++k) {
        // The lanes past the table repeat shot 0, which the exact test sees anyway.
        const Shot& shot = ShotTable[k < ShotCount ? k : 0];
        places.x[k] = uint8_t(shot.x);
        places.y[k] = uint8_t(shot.y);
        places.active[k] = shot.active != 0;
    }
}

bool shotNear(const ShotPlaces& places, int j) {
    // A plain loop over bytes with no early exit, which the compiler does sixteen
    // lanes a step. Differences wrap at 256, so a shot far away can pass, one
    // within 5 never fails: the exact test decides.
    const uint8_t cx = uint8_t(UfoTable[j].x + 4 - 5), cy = uint8_t(UfoTable[j].y + 4 - 5);
    uint8_t near = 0;
    for (int k = 0; k < 32; ++k)
        near |= places.active[k] & uint8_t(uint8_t(places.x[k] - cx) <= 10) & uint8_t(uint8_t(places.y[k] - cy) <= 10);
    return near != 0;
}

void testShip(int j) {
    const Ufo& ufo = UfoTable[j];
    const int dx = Player.x - ufo.x + 4, dy = Player.y - ufo.y + 4;
    if (dx * dx + dy * dy > RamDistanceSquared) return;
    respawnUfo(j);
    Player.weaponLevel = 0;
    Player.facing = 0;
    Player.x = ShipStartX;
    Player.y = ShipStartY;
    Player.lives = int8_t(Player.lives - 1);
    Player.upgradeBase = Player.score;
    level = uint8_t(level - 1);
    if (level < MinimumLevel) level = MinimumLevel;
    // The score is entered once the frame is over (endGame), so that a hit
    // later in this frame counts as the GAME OVER screen shows it.
    if (Player.lives < 0) gameEnded = 1;
}

bool enterHiscore(int32_t score) {
    uint32_t* h = Settings.hiscores;
    const uint32_t entry = uint32_t(score);
    int i = 0;
    while (i < 3 && h[i] > entry) ++i;
    if (i == 3) return false;
    for (int k = 2; k > i; --k) h[k] = h[k - 1];
    h[i] = entry;
    return true;
}
