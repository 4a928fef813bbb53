// The two pixel buffers and the one sprite blitter.
#include <algorithm>
#include <cstring>

#include "graphics/graphics.h"

namespace {

// Sixteen bits of data (eight pixels) spread to one pixel a byte, the first
// in the lowest byte: halves, then pairs, then single pixels move apart.
uint64_t spread(uint32_t bits) {
    uint64_t x = bits & 0xFFFF;
    x = (x | x << 24) & 0x000000FF000000FFu;
    x = (x | x << 12) & 0x000F000F000F000Fu;
    return (x | x << 6) & 0x0303030303030303u;
}

constexpr uint64_t Ones = 0x0101010101010101u;

// 0xFF in each byte of pixels (each 0 to 3) that differs from the transparent value.
uint64_t opaqueBytes(uint64_t pixels, uint8_t transparentValue) {
    if (transparentValue > 3) return ~uint64_t(0);
    const uint64_t differ = pixels ^ (Ones * transparentValue);
    return ((differ | differ >> 1) & Ones) * 0xFF;
}

void storeMasked(uint8_t* out, uint64_t pixels, uint64_t mask) {
    uint64_t old;
    std::memcpy(&old, out, 8);
    old = (old & ~mask) | (pixels & mask);
    std::memcpy(out, &old, 8);
}

// Draws count pixels of the sprite's data, from pixel j on, into out. A run of
// eight pixels is one 16-bit window of the data, spread to eight bytes and
// merged with what is under it.
void drawRun(uint8_t* out, const uint8_t* data, int64_t j, int64_t count, uint8_t transparentValue) {
    const unsigned shift = unsigned(j & 3) * 2;
    const uint8_t* in = data + (j >> 2);
    for (; count >= 8; count -= 8, in += 2, out += 8) {
        // With a shift the eight pixels reach into a third byte.
        uint32_t bits = uint32_t(in[0]) | uint32_t(in[1]) << 8;
        if (shift) bits = (bits | uint32_t(in[2]) << 16) >> shift;
        const uint64_t pixels = spread(bits);
        storeMasked(out, pixels, opaqueBytes(pixels, transparentValue));
    }
    // The last few pixels one by one, reading no byte past them.
    for (int64_t k = 0; k < count; ++k) {
        const int64_t at = int64_t(shift / 2) + k;
        const uint8_t v = (in[at >> 2] >> ((at & 3) * 2)) & 3;
        if (v != transparentValue) out[k] = v;
    }
}

}  // namespace

void blitSprite(int32_t x, int32_t y, const Sprite* sprite, uint8_t transparentValue, uint8_t layer) {
    uint8_t* target = layer == BackLayer ? BackBuffer : DisplayBuffer;
    const int64_t height = sprite[0], width = sprite[1];
    const uint8_t* data = sprite + 2;
    // Clipping is done once for the rows and once for the columns; the pixel
    // counter still runs over the whole sprite, so what stays visible is unshifted.
    const int64_t firstRow = std::max<int64_t>(0, -int64_t(y));
    const int64_t endRow = std::min<int64_t>(height, int64_t(DisplayHeight) - y);
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t(x));
    const int64_t endColumn = std::min<int64_t>(width, int64_t(DisplayWidth) - x);
    if (firstRow >= endRow || firstColumn >= endColumn) return;
    for (int64_t row = firstRow; row < endRow; ++row) {
        uint8_t* out = target + (y + row) * DisplayWidth + x + firstColumn;
        drawRun(out, data, row * width + firstColumn, endColumn - firstColumn, transparentValue);
    }
}
