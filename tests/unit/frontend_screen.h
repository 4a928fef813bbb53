// The screens' test fixture: a booted device and its paints.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "device/device.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"
#include "support.h"

namespace frontend_test {

using Screen = std::array<uint8_t, DisplayBytes>;

using test::spritePixel;

// Boots a fresh device for each test and turns one tick into a picture to compare. paint(state)
// first sets the global screenState, then paints like paint(), which ticks and returns a copy of
// the display. Since it is a copy, later ticks cannot change a picture a test has kept.
class ScreenFixture : public ::testing::Test {
protected:
    test::Workspace ws;
    device::Device dev{ws.options()};

    void SetUp() override { dev.boot(); }
    void TearDown() override { dev.teardown(); }

    Screen display() const {
        Screen s;
        std::copy(dev.display().begin(), dev.display().end(), s.begin());
        return s;
    }

    Screen paint() {
        dev.tick();
        return display();
    }

    Screen paint(uint8_t state) {
        screenState = state;
        return paint();
    }

    // The canvas before anything is drawn, with 3 in each byte.
    static Screen cleared() {
        Screen s;
        s.fill(3);
        return s;
    }

    // Wherever a picture has a pixel other than 0, the screen shows that pixel.
    static void expectPictureOnTop(const Screen& screen, const Sprite* sprite, int top) {
        // A sprite starts with its height, then its width.
        for (int y = 0; y < sprite[0]; ++y)
            for (int x = 0; x < sprite[1]; ++x) {
                const int v = spritePixel(sprite, x, y);
                if (v == 0) continue;
                ASSERT_EQ(screen[(top + y) * DisplayWidth + x], v) << x << "," << top + y;
            }
    }
};

}  // namespace frontend_test
