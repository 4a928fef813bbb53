// Writes the program's icon as an RGBA PNG of SIZE x SIZE pixels: morvathelquint_icon SIZE FILE
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ports/common/files.h"
#include "ports/common/icon.h"

// libpng's write callback; the pointer it gets back is the string handed to png_set_write_fn.
static void append(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// The PNG's bytes, encoded in memory; written whole through the ports' one output door.
static std::optional<std::string> writeIcon(const char* path, const ports::Icon& icon) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(std::size_t(icon.width) * 4);
    // A later libpng error jumps back here with a nonzero result, so this branch cleans up for
    // both kinds of failure. Without info the test stops before touching png, which may be null.
    // bytes and row are made ahead of setjmp, so the jump does not skip their destructors.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::string("cannot encode the icon");
    }
    png_set_write_fn(png, &bytes, &append, nullptr);
    png_set_IHDR(png, info, png_uint_32(icon.width), png_uint_32(icon.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const uint32_t p = icon.argb[std::size_t(y * icon.width + x)];
            png_byte* out = &row[std::size_t(x) * 4];
            // The pixel is ARGB and PNG wants R, G, B, A: 0xFF336699 becomes 33 66 99 FF.
            out[0] = png_byte(p >> 16), out[1] = png_byte(p >> 8), out[2] = png_byte(p), out[3] = png_byte(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return ports::writeOutput(path, bytes, {.regularOnly = true});
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE FILE\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const int side = ports::ufoIcon(1, ports::defaultPalette()).width;
    // atoi gives 0 for a word, which is below side. The first test matters because 0 and negative
    // multiples would pass the second. Were side 16, 48 would be drawn at scale 3 and 40 refused.
    if (size < side || size % side != 0) {
        std::fprintf(stderr, "%s: SIZE must be a multiple of %d\n", argv[0], side);
        return 2;
    }
    if (auto problem = writeIcon(argv[2], ports::ufoIcon(size / side, ports::defaultPalette()))) {
        std::fprintf(stderr, "%s: %s\n", argv[0], problem->c_str());
        return 1;
    }
    return 0;
}
