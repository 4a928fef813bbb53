// Text formatting and drawing. The format understands plain text, "%d", "%Nd"
// and "%%" with up to two integers; the device never hands a system string to
// the C library's printf.
#include <cstdio>
#include <cstring>

#include "device/state.h"

using device::active;

int32_t hostFormat(HostText* storage, const char* format, int32_t first, int32_t second) {
    const int32_t arguments[2] = {first, second};
    int used = 0;
    char* out = storage->storage;
    const int capacity = int(sizeof(storage->storage)) - 1;
    int length = 0;
    auto put = [&](char c) {
        if (length < capacity) out[length++] = c;
    };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            put('%');
            continue;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        if (*p != 'd') {  // unknown conversion: shown as written
            put('%');
            if (!*p) break;
            put(*p);
            continue;
        }
        char digits[16];
        int n = std::snprintf(digits, sizeof digits, "%d", used < 2 ? arguments[used] : 0);
        ++used;
        for (int pad = n; pad < width; ++pad) put(' ');
        for (int k = 0; k < n; ++k) put(digits[k]);
    }
    out[length] = '\0';
    return length;
}

void hostDrawText(HostCanvas*, int32_t x, int32_t y, const HostText* text, int32_t) {
    auto& display = active().display;
    // Stand-in glyphs: a 3 x 5 block per character, advance 4.
    for (const char* c = text->storage; *c && c < text->storage + sizeof(text->storage); ++c, x += 4) {
        if (*c == ' ') continue;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 3; ++column) {
                int px = x + column, py = y + row;
                if (px >= 0 && px < DisplayWidth && py >= 0 && py < DisplayHeight) display[py * DisplayWidth + px] = 0;
            }
    }
}
