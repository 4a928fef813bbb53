// A booted device with the game world set up by hand, for the gameplay tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"
#include "support.h"

namespace gametest {

// The generator's formula, kept apart from the system's copy to predict its draws.
struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t n) {
        state = state * 214013u + 2531011u;
        return (state >> 16) % n;
    }
};

class GameTest : public ::testing::Test {
protected:
    test::Workspace workspace;
    device::Device dev{workspace.options(7)};

    void SetUp() override {
        dev.boot();
        quietWorld();
    }
    void TearDown() override { dev.teardown(); }

    // Playing, nothing held, no UFO visited, no shot in flight, a fresh ship.
    void quietWorld() {
        screenState = Game;
        InputMask = 0;
        hostMemset(BackBuffer, 0, DisplayBytes);
        hostMemset(ShotTable, 0, ShotTableBytes);
        hostMemset(UfoTable, 0, UfoTableBytes);
        liveUfoCount = 0;
        level = StartLevel;
        gameTicks = 0;
        Player = PlayerRecord{ShipStartX, ShipStartY, 0, 0, StartLives, 0, 0};
        Settings = SettingsRecord{{0, 0, 0}, DefaultUfoCount, DefaultShipSpeed, {0, 0}};
        RandomState = 0x2468ACE0u;
    }

    // One paint of the game screen, as the host runs it: the display cleared first.
    void frame() {
        std::fill_n(dev.displayMemory(), DisplayBytes, uint8_t(3));
        paintScreen(nullptr);
    }

    Ufo& ufo(int j, int x, int y) {
        UfoTable[j] = Ufo{int8_t(x), int8_t(y), 1, 0};
        liveUfoCount = uint8_t(std::max<int>(liveUfoCount, j + 1));
        return UfoTable[j];
    }

    Shot& shot(int k, int x, int y, int dx, int dy) {
        ShotTable[k] = Shot{int8_t(x), int8_t(y), int8_t(dx), int8_t(dy), 1, {0, 0, 0}};
        return ShotTable[k];
    }

    int activeShots() const {
        return int(std::count_if(ShotTable, ShotTable + ShotCount, [](const Shot& s) { return s.active != 0; }));
    }

    static uint8_t back(int x, int y) { return BackBuffer[y * DisplayWidth + x]; }
};

using test::spritePixel;

// Whether every visible, non-transparent pixel of the sprite at (x, y) shows in the BackBuffer.
inline bool backShows(const Sprite* sprite, int x, int y) {
    for (int row = 0; row < sprite[0]; ++row)
        for (int column = 0; column < sprite[1]; ++column) {
            const int px = x + column, py = y + row;
            const uint8_t v = spritePixel(sprite, column, row);
            if (v == 0 || px < 0 || px >= DisplayWidth || py < 0 || py >= DisplayHeight) continue;
            if (BackBuffer[py * DisplayWidth + px] != v) return false;
        }
    return true;
}

}  // namespace gametest
