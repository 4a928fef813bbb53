// Text formatting and drawing. The format understands plain text, "%d", "%Nd"
// and "%%" with up to two integers; the device never hands a system string to
// the C library's printf. The text value is the formatted characters, ended by
// a NUL, in the caller's 24 bytes.
#include "device/text.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include "device/font.h"
#include "device/internals.h"

using device::active;

namespace {
std::atomic<uint64_t> cut{0};
}

uint64_t device::textsCut() { return cut.load(); }

// Glyph ink: 0, so that text shows at 3 once the screen inverts it.
constexpr uint8_t TextInk = 0;

int32_t hostFormat(HostText* storage, const char* format, int32_t first, int32_t second) {
    const int32_t arguments[2] = {first, second};
    int used = 0;
    char* out = storage->storage;
    constexpr int Capacity = int(sizeof(storage->storage)) - 1;
    int length = 0;
    bool full = false;
    auto put = [&](char c) {
        if (length < Capacity) out[length++] = c;
        else full = true;
    };
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        const char* conversion = p++;
        if (*p == '%') {
            put('%');
            continue;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p - '0');
            if (width > Capacity) {  // wider than the storage: cut
                width = Capacity;
                full = true;
            }
            ++p;
        }
        if (*p != 'd') {  // not a conversion of ours: shown as written
            for (const char* q = conversion; q <= p && *q; ++q) put(*q);
            if (!*p) break;
            continue;
        }
        char digits[12];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, used < 2 ? arguments[used] : 0);
        (void)ec;  // 12 characters hold every 32-bit value
        ++used;
        const int n = int(end - digits);
        for (int pad = n; pad < width; ++pad) put(' ');
        for (int k = 0; k < n; ++k) put(digits[k]);
    }
    out[length] = '\0';
    if (full) ++cut;
    return length;
}

void hostDrawText(HostCanvas*, int32_t x, int32_t y, const HostText* text, int32_t) {
    if (!text) return;
    const std::string_view characters(text->storage, strnlen(text->storage, sizeof(text->storage)));
    device::font::draw(active().display, x, y, characters, TextInk);
}
