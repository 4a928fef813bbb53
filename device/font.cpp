#include "device/font.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace device::font {

extern const Table Sheet;

const Glyph& glyph(unsigned char c) {
    const int index = int(c) - FirstPrintable;
    if (index >= 0 && index < PrintableCount && Sheet.present[std::size_t(index)]) return Sheet.printable[std::size_t(index)];
    return Sheet.unknown;
}

int textWidth(std::string_view text) {
    int width = 0;
    for (unsigned char c : text) width += glyph(c).width + 1;
    return width > 0 ? width - 1 : 0;
}

namespace {

constexpr uint64_t Ones = 0x0101010101010101u;

// 0xFF in byte c for each bit c of a glyph row, 0 elsewhere.
uint64_t rowMask(unsigned bits) {
    uint64_t x = bits & 0xFF;
    x = (x | x << 28) & 0x0000000F0000000Fu;
    x = (x | x << 14) & 0x0003000300030003u;
    return ((x | x << 7) & Ones) * 0xFF;
}

}  // namespace

void draw(std::span<uint8_t, DisplayBytes> display, int64_t x, int64_t y, std::string_view text, uint8_t ink) {
    if (y >= DisplayHeight || y + GlyphRows <= 0) return;
    // Rows and columns are clipped once a glyph. A glyph whose eight columns all
    // lie on the display is merged a row at a time, eight bytes a step; one at an
    // edge stores its ink bit by bit.
    const int firstRow = int(std::max<int64_t>(0, -y));
    const int endRow = int(std::min<int64_t>(GlyphRows, DisplayHeight - y));
    const uint64_t inkBytes = Ones * ink;
    for (unsigned char c : text) {
        if (x >= DisplayWidth) return;
        const Glyph& g = glyph(c);
        if (x >= 0 && x + MaxGlyphWidth <= DisplayWidth) {
            const unsigned columns = (1u << g.width) - 1;
            for (int row = firstRow; row < endRow; ++row) {
                uint8_t* out = display.data() + (y + row) * DisplayWidth + x;
                const uint64_t mask = rowMask(g.rows[std::size_t(row)] & columns);
                uint64_t old;
                std::memcpy(&old, out, 8);
                old = (old & ~mask) | (inkBytes & mask);
                std::memcpy(out, &old, 8);
            }
        } else if (x + g.width > 0) {
            const int64_t first = std::max<int64_t>(0, -x);
            const int64_t end = std::min<int64_t>(g.width, DisplayWidth - x);
            const unsigned visible = ((1u << end) - 1) & ~((1u << first) - 1);
            for (int row = firstRow; row < endRow; ++row) {
                const int64_t start = (y + row) * DisplayWidth + x;
                for (unsigned bits = g.rows[std::size_t(row)] & visible; bits; bits &= bits - 1)
                    display[std::size_t(start + std::countr_zero(bits))] = ink;
            }
        }
        x += g.width + 1;
    }
}

}  // namespace device::font
