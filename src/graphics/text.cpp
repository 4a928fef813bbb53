// Text through the host, and the inversion that turns host polarity into ours.
#include "graphics/graphics.h"

void drawText(HostCanvas* canvas, int32_t x, int32_t y, const char* format, int32_t first, int32_t second) {
    // One storage reused for every text: each format overwrites it.
    static HostText text;
    hostFormat(&text, format, first, second);
    hostDrawText(canvas, x, y, &text, 0);
}

void invertRegion(int32_t firstRow, int32_t lastRow, int32_t firstColumn, int32_t lastColumn) {
    // Clipped to the display: the bars take their rows from the cursors, and a
    // cursor from a damaged state must still not write outside it.
    if (firstRow < 0) firstRow = 0;
    if (lastRow > DisplayHeight - 1) lastRow = DisplayHeight - 1;
    if (firstColumn < 0) firstColumn = 0;
    if (lastColumn > DisplayWidth - 1) lastColumn = DisplayWidth - 1;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        uint8_t* line = DisplayBuffer + row * DisplayWidth;
        for (int32_t column = firstColumn; column <= lastColumn; ++column) line[column] = uint8_t(3 - line[column]);
    }
}
