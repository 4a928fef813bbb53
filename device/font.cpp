/*
 * Text is measured and drawn from the same glyph lookup, each glyph advancing by its width plus
 * one blank column, so textWidth matches what draw covers before clipping.
 */
#include "device/font.h"

#include <algorithm>
#include <bit>

namespace device::font {

extern const Table Sheet;

const Glyph& glyph(unsigned char c) {
    const int index = int(c) - FirstPrintable;
    if (index >= 0 && index < PrintableCount && Sheet.present[std::size_t(index)]) return Sheet.printable[std::size_t(index)];
    return Sheet.unknown;
}

// The gap after the last glyph is taken off: widths 3 and 4 give 4 + 5 - 1 = 8.
int textWidth(std::string_view text) {
    int width = 0;
    for (unsigned char c : text) width += glyph(c).width + 1;
    return width > 0 ? width - 1 : 0;
}

void draw(std::span<uint8_t, DisplayBytes> display, int64_t x, int64_t y, std::string_view text, uint8_t ink) {
    if (y >= DisplayHeight || y + GlyphRows <= 0) return;
    // Rows and columns are clipped once a glyph; the ink is then stored bit by bit.
    const int firstRow = int(std::max<int64_t>(0, -y));
    const int endRow = int(std::min<int64_t>(GlyphRows, DisplayHeight - y));
    for (unsigned char c : text) {
        // x only grows, so nothing further along can be visible.
        if (x >= DisplayWidth) return;
        const Glyph& g = glyph(c);
        if (x + g.width > 0) {
            const int64_t first = std::max<int64_t>(0, -x);
            const int64_t end = std::min<int64_t>(g.width, DisplayWidth - x);
            // Keeps columns first to end - 1: a glyph 5 wide at x = -2 gives 31 & ~3 = 28, columns
            // 2 to 4.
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
