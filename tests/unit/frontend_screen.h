// The screens' test fixture: a booted device, paints, and the screen that a
// list of texts, two pictures and a bar should give.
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

struct Text {
    int32_t x, y;
    std::string format;
    int32_t first = 0, second = 0;
};

struct Bar {
    int32_t top = -1, firstColumn = 0, lastColumn = 0;  // top -1: no bar
};

constexpr int NoPicture = -1;

inline int spritePixel(const Sprite* sprite, int x, int y) {
    const int index = y * sprite[1] + x;
    return (sprite[2 + index / 4] >> (2 * (index % 4))) & 3;
}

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

    // Texts on the host's cleared canvas, the whole screen inverted, the
    // pictures, then the bar; the device's display is left as it was.
    Screen expected(const std::vector<Text>& texts, int banner = NoPicture, int backdrop = NoPicture, Bar bar = {}) {
        const Screen saved = display();
        uint8_t* memory = dev.displayMemory();
        std::fill(memory, memory + DisplayBytes, 3);
        for (const Text& t : texts) drawText(nullptr, t.x, t.y, t.format.c_str(), t.first, t.second);
        invertRegion(0, 91, 0, 95);
        if (banner != NoPicture) blitSprite(0, 0, bannerSprite(banner), SkyValue, DisplayLayer);
        if (backdrop != NoPicture) blitSprite(0, 19, backdropSprite(backdrop), SkyValue, DisplayLayer);
        if (bar.top >= 0) invertRegion(bar.top, bar.top + 9, bar.firstColumn, bar.lastColumn);
        const Screen result = display();
        std::copy(saved.begin(), saved.end(), memory);
        return result;
    }

    static Screen cleared() {
        Screen s;
        s.fill(3);
        return s;
    }

    // Wherever a picture has a pixel other than 0, the screen shows that pixel.
    static void expectPictureOnTop(const Screen& screen, const Sprite* sprite, int top) {
        for (int y = 0; y < sprite[0]; ++y)
            for (int x = 0; x < sprite[1]; ++x) {
                const int v = spritePixel(sprite, x, y);
                if (v == 0) continue;
                ASSERT_EQ(screen[(top + y) * DisplayWidth + x], v) << x << "," << top + y;
            }
    }
};

}  // namespace frontend_test
