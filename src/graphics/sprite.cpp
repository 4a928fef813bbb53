// The two pixel buffers and the one sprite blitter.
#include <algorithm>
#include <bit>

#include "graphics/graphics.h"

namespace {

// The blitter unpacks a band of rows at a time into these, one pixel a byte,
// then merges them a row at a time. A band holds at least one whole row of
// the widest sprite (255 pixels) and its first byte's three pixels before it.
constexpr int BandPixels = 1024;
constexpr int BandBytes = BandPixels / 4;

// The words are read back as bytes, the lowest first.
static_assert(std::endian::native == std::endian::little);

// A data byte's four pixels, one a byte, the first in the lowest.
inline uint32_t spread(uint32_t bits) {
    bits = (bits | bits << 12) & 0x000F000Fu;
    return (bits | bits << 6) & 0x03030303u;
}

// Unpacks count bytes of sprite data to their pixels: a plain loop over
// words, so that the compiler spreads many bytes a step.
void unpack(const uint8_t* in, int count, uint32_t* pixels) {
    for (int k = 0; k < count; ++k) pixels[k] = spread(in[k]);
}

// One row: every pixel but the transparent ones replaces what is under it.
// A select rather than a branch, so that the compiler merges many a step.
void merge(uint8_t* out, const uint8_t* pixels, int count, uint8_t transparentValue) {
    for (int i = 0; i < count; ++i) {
        const uint8_t v = pixels[i];
        out[i] = v != transparentValue ? v : out[i];
    }
}

// The rows of a band, each Count pixels wide: a width the compiler knows
// merges in a few straight steps a row, without a loop's set-up (the UFO's 8:
// 64 of them in the worst frame; the ship's 16, once a frame, is not worth the
// page's bytes).
template <int Count>
void mergeRows(uint8_t* out, const uint8_t* pixels, int64_t width, int64_t rows, uint8_t transparentValue) {
    for (int64_t row = 0; row < rows; ++row, out += DisplayWidth, pixels += width)
        for (int i = 0; i < Count; ++i) {
            const uint8_t v = pixels[i];
            out[i] = v != transparentValue ? v : out[i];
        }
}

}  // namespace

void blitSprite(int32_t x, int32_t y, const Sprite* sprite, uint8_t transparentValue, uint8_t layer) {
    uint8_t* target = layer == BackLayer ? BackBuffer : DisplayBuffer;
    const int64_t height = sprite[0], width = sprite[1];
    const uint8_t* data = sprite + 2;
    // Clipping is done once for the rows and once for the columns, in 64 bits
    // so that no position can overflow; only the visible part is ever written.
    const int64_t firstRow = std::max<int64_t>(0, -int64_t(y));
    const int64_t endRow = std::min<int64_t>(height, int64_t(DisplayHeight) - y);
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t(x));
    const int64_t endColumn = std::min<int64_t>(width, int64_t(DisplayWidth) - x);
    if (firstRow >= endRow || firstColumn >= endColumn) return;
    const int count = int(endColumn - firstColumn);
    alignas(16) uint32_t pixels[BandBytes];
    const auto* pixelBytes = reinterpret_cast<const uint8_t*>(pixels);
    // Small pictures (the UFO, the ship) are one band: no division for them.
    const int64_t rows = endRow - firstRow;
    const int64_t bandRows = rows * width <= BandPixels - 3 ? rows : std::max<int64_t>(1, (BandPixels - 3) / width);
    for (int64_t band = firstRow; band < endRow; band += bandRows) {
        const int64_t bandEnd = std::min(endRow, band + bandRows);
        // The band's pixels from its first visible one to its last, unpacked from
        // the byte that holds the first: no byte past the last one is read.
        const int64_t first = band * width + firstColumn;
        const int64_t last = (bandEnd - 1) * width + endColumn - 1;
        unpack(data + (first >> 2), int((last >> 2) - (first >> 2) + 1), pixels);
        const int64_t skip = first & 3;
        uint8_t* out = target + (y + band) * DisplayWidth + x + firstColumn;
        const uint8_t* in = pixelBytes + skip;
        if (count == 8) {
            mergeRows<8>(out, in, width, bandEnd - band, transparentValue);
            continue;
        }
        for (int64_t row = band; row < bandEnd; ++row, out += DisplayWidth, in += width)
            merge(out, in, count, transparentValue);
    }
}
