#include "device/font.h"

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

void draw(std::span<uint8_t, DisplayBytes> display, int64_t x, int64_t y, std::string_view text, uint8_t ink) {
    if (y >= DisplayHeight || y + GlyphRows <= 0) return;
    for (unsigned char c : text) {
        if (x >= DisplayWidth) return;
        const Glyph& g = glyph(c);
        if (x + g.width > 0) {
            for (int row = 0; row < GlyphRows; ++row) {
                const int64_t py = y + row;
                if (py < 0 || py >= DisplayHeight) continue;
                uint8_t* line = display.data() + py * DisplayWidth;
                for (int column = 0; column < g.width; ++column) {
                    const int64_t px = x + column;
                    if ((g.rows[std::size_t(row)] >> column & 1) && px >= 0 && px < DisplayWidth) line[px] = ink;
                }
            }
        }
        x += g.width + 1;
    }
}

}  // namespace device::font
