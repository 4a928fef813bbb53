#include "ports/libretro/picture.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVATHELQUINT_PICTURE_AVX2 1
#include <immintrin.h>
#endif

namespace libretro {

namespace {

static_assert(DisplayWidth % 32 == 0, "a row is whole 32-byte vectors");

// Whether two rows differ: a plain loop with no early exit, which the compiler
// does many bytes a step (a call to memcmp for each row cost more).
inline bool rowsDiffer(const uint8_t* a, const uint8_t* b) {
    uint8_t differ = 0;
    for (std::size_t i = 0; i < DisplayWidth; ++i) differ |= uint8_t(a[i] ^ b[i]);
    return differ != 0;
}

#ifdef MORVATHELQUINT_PICTURE_AVX2
// A row is three vectors: compared with one test, and converted eight pixels
// a step by a lane permute of the four colours (a level is a lane's index),
// where the portable selects take four compares and four blends.
__attribute__((target("avx2"))) void convertAvx2(const uint8_t* display, uint8_t* converted, uint32_t* out,
                                                 const Colours& colours, bool all) {
    const __m256i table = _mm256_setr_epi32(int(colours[0]), int(colours[1]), int(colours[2]), int(colours[3]),
                                            int(colours[3]), int(colours[3]), int(colours[3]), int(colours[3]));
    const __m128i top = _mm_set1_epi8(3);
    for (std::size_t at = 0; at < std::size_t(DisplayBytes); at += DisplayWidth) {
        const auto* row = reinterpret_cast<const __m256i*>(display + at);
        auto* seen = reinterpret_cast<__m256i*>(converted + at);
        const __m256i a = _mm256_loadu_si256(row), b = _mm256_loadu_si256(row + 1), c = _mm256_loadu_si256(row + 2);
        if (!all) {
            const __m256i differ = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(a, _mm256_loadu_si256(seen)),
                                                                   _mm256_xor_si256(b, _mm256_loadu_si256(seen + 1))),
                                                   _mm256_xor_si256(c, _mm256_loadu_si256(seen + 2)));
            if (_mm256_testz_si256(differ, differ)) continue;
        }
        _mm256_storeu_si256(seen, a);
        _mm256_storeu_si256(seen + 1, b);
        _mm256_storeu_si256(seen + 2, c);
        for (std::size_t i = 0; i < std::size_t(DisplayWidth); i += 16) {
            const __m128i levels =
                _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(display + at + i)), top);
            auto* to = reinterpret_cast<__m256i*>(out + at + i);
            _mm256_storeu_si256(to, _mm256_permutevar8x32_epi32(table, _mm256_cvtepu8_epi32(levels)));
            _mm256_storeu_si256(to + 1,
                                _mm256_permutevar8x32_epi32(table, _mm256_cvtepu8_epi32(_mm_srli_si128(levels, 8))));
        }
    }
}
#endif

}  // namespace

// The 4-entry table is read with selects, which the compiler does many pixels
// a step (a plain lookup does not vectorise and cost twice as much).
void convertChangedRowsPortably(std::span<const uint8_t, DisplayBytes> display,
                                std::array<uint8_t, DisplayBytes>& converted, Picture& out, const Colours& colours,
                                bool all) {
    const uint32_t c0 = colours[0], c1 = colours[1], c2 = colours[2], c3 = colours[3];
    for (std::size_t at = 0; at < std::size_t(DisplayBytes); at += DisplayWidth) {
        if (!all && !rowsDiffer(display.data() + at, converted.data() + at)) continue;
        std::memcpy(converted.data() + at, display.data() + at, DisplayWidth);
        for (std::size_t i = at; i < at + DisplayWidth; ++i) {
            const uint32_t v = display[i];
            out[i] = (v == 0 ? c0 : 0) | (v == 1 ? c1 : 0) | (v == 2 ? c2 : 0) | (v >= 3 ? c3 : 0);
        }
    }
}

void convertChangedRows(std::span<const uint8_t, DisplayBytes> display, std::array<uint8_t, DisplayBytes>& converted,
                        Picture& out, const Colours& colours, bool all) {
#ifdef MORVATHELQUINT_PICTURE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return convertAvx2(display.data(), converted.data(), out.data(), colours, all);
#endif
    convertChangedRowsPortably(display, converted, out, colours, all);
}

}  // namespace libretro
