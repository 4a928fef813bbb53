// The two pixel buffers and the one sprite blitter.
#include "graphics/graphics.h"

uint8_t BackBuffer[DisplayBytes];
uint8_t* DisplayBuffer;

void blitSprite(int32_t x, int32_t y, const Sprite* sprite, uint8_t transparentValue, uint8_t layer) {
    uint8_t* target = layer == 0 ? BackBuffer : DisplayBuffer;
    const int32_t height = sprite[0], width = sprite[1];
    const uint8_t* data = sprite + 2;
    // The pixel counter runs over the whole sprite, so clipped rows and
    // columns are skipped without shifting what stays visible.
    for (int32_t row = 0; row < height; ++row) {
        const int32_t py = y + row;
        if (py < 0 || py >= DisplayHeight) continue;
        const int32_t firstColumn = x < 0 ? -x : 0;
        const int32_t lastColumn = x + width > DisplayWidth ? DisplayWidth - x : width;
        uint8_t* line = target + py * DisplayWidth;
        for (int32_t column = firstColumn; column < lastColumn; ++column) {
            const int32_t j = row * width + column;
            const uint8_t v = (data[j >> 2] >> ((j & 3) * 2)) & 3;
            if (v != transparentValue) line[x + column] = v;
        }
    }
}
