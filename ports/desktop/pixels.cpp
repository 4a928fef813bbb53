/*
 * Looks up built-in four-colour palettes by name and writes pictures as PNG files through libpng.
 * There are two writers: one enlarges the display's grey levels through a palette into RGB, the
 * other takes finished ARGB pixels and keeps their alpha. Both build one row at a time in a reused
 * buffer and return false on failure.
 */
#include "pixels.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace desktop {

namespace {

struct NamedPalette {
    const char* name;
    Palette colours;
};

// Each entry runs from dark to light, because the grey level is used directly as the index.
constexpr NamedPalette Palettes[] = {
    {"grey", {{{0x00, 0x00, 0x00}, {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}}}},
    {"lcd", {{{0x22, 0x30, 0x1C}, {0x4C, 0x68, 0x36}, {0x86, 0xA4, 0x54}, {0xC4, 0xD4, 0x8C}}}},
};

// Closes the file on the early returns; unique_ptr does not call it for a null pointer.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The match is exact, case included; an unknown name gives nullopt.
std::optional<Palette> paletteNamed(std::string_view name) {
    for (const auto& p : Palettes)
        if (name == p.name) return p.colours;
    return std::nullopt;
}

std::vector<std::string> paletteNames() {
    std::vector<std::string> names;
    for (const auto& p : Palettes) names.emplace_back(p.name);
    return names;
}

bool writePng(const std::filesystem::path& path, device::Display display, int scale, const Palette& palette) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const int width = DisplayWidth * scale, height = DisplayHeight * scale;
    std::vector<png_byte> row(std::size_t(width) * 3);
    // libpng reports an error by jumping back here, so this must be set before the writing calls.
    // The row buffer is created above it, so the jump skips no constructor and the return still
    // frees the buffer.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Dividing by the scale repeats each display pixel scale times both ways: at scale 3,
            // x = 7 and y = 4 read column 2 of row 1, index 98 on the 96-wide display. The mask
            // keeps the index within the four colours.
            const Rgb c = palette[display[std::size_t((y / scale) * DisplayWidth + x / scale)] & 3];
            row[std::size_t(x) * 3] = c.r;
            row[std::size_t(x) * 3 + 1] = c.g;
            row[std::size_t(x) * 3 + 2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closed by hand, since buffered data may fail to reach the disk only now and the deleter
    // would drop that result.
    return std::fclose(file.release()) == 0;
}

}  // namespace desktop

namespace desktop {

bool writePngArgb(const std::filesystem::path& path, int width, int height, const uint32_t* argb) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(std::size_t(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t p = argb[std::size_t(y * width + x)];
            png_byte* out = &row[std::size_t(x) * 4];
            // PNG wants the bytes as R, G, B, A whatever the machine's byte order: 0x80112233 is
            // written as 11 22 33 80.
            out[0] = png_byte(p >> 16);
            out[1] = png_byte(p >> 8);
            out[2] = png_byte(p);
            out[3] = png_byte(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file.release()) == 0;
}

}  // namespace desktop
