/*
 * Turns displays and icons into PNG bytes through libpng's simplified API, and reads a display
 * back from a picture's colours. Encoding takes two calls, one that asks for the size and one that
 * fills a buffer of that size. A png_image may hold memory of libpng's own, so the ways out after
 * a failed or finished encoding go through png_image_free.
 */
#include "ports/common/png.h"

#include <png.h>

#include <climits>
#include <cstdint>

#include "ports/common/files.h"

namespace ports {

bool writePng(const std::filesystem::path& path, device::Display display, const Palette& palette, int scale,
              std::string* error, OutputRules rules) {
    scale = std::max(scale, 1);
    const std::vector<uint8_t> rgb = toRgb(display, palette, scale);
    // libpng wants the struct zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(DisplayWidth * scale);
    image.height = png_uint_32(DisplayHeight * scale);
    image.format = PNG_FORMAT_RGB;
    // Encoded in memory, then written beside the target and renamed over it:
    // a failed write leaves no half picture and removes nothing it did not make.
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr)) {
        if (error) *error = image.message[0] ? image.message : "cannot encode the picture";
        png_image_free(&image);
        return false;
    }
    std::vector<uint8_t> encoded(size);
    // size goes in as the buffer's room and comes back as the bytes written, which is the count
    // the file gets.
    const bool encodedOk = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    if (!encodedOk) {
        if (error) *error = image.message[0] ? image.message : "cannot encode the picture";
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    OutputFile out(path, rules);
    auto problem = out.open();
    if (!problem) {
        out.write(encoded.data(), size);
        problem = out.commit();
    }
    if (problem && error) *error = *problem;
    return !problem;
}

// argb must hold width * height pixels, as libpng reads that many from the buffer made here.
std::optional<std::string> iconPng(const Icon& icon) {
    std::vector<uint8_t> rgba(icon.argb.size() * 4);
    for (std::size_t i = 0; i < icon.argb.size(); ++i) {
        const uint32_t p = icon.argb[i];
        // libpng takes RGBA in byte order, so each pixel is taken apart by shifts, whatever the
        // machine's endianness: 0xFF102030 becomes 10 20 30 FF.
        rgba[4 * i] = uint8_t(p >> 16), rgba[4 * i + 1] = uint8_t(p >> 8), rgba[4 * i + 2] = uint8_t(p);
        rgba[4 * i + 3] = uint8_t(p >> 24);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(icon.width);
    image.height = png_uint_32(icon.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::optional<std::string> encoded;
    if (png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) {
        encoded.emplace(size, '\0');
        // A failed second call drops the buffer, so the caller gets nothing rather than a partly
        // filled string.
        if (!png_image_write_to_memory(&image, encoded->data(), &size, 0, rgba.data(), 0, nullptr))
            encoded.reset();
        else
            encoded->resize(size);
    }
    png_image_free(&image);
    return encoded;
}

std::optional<std::array<uint8_t, DisplayBytes>> readDisplayPng(const std::filesystem::path& path) {
    // An RGB picture of 96 x 92 pixels deflates to a few KB; far more is no thumbnail.
    constexpr std::size_t MaxBytes = 1u << 16;
    std::string bytes;
    if (readInput(path.string(), bytes, false, MaxBytes)) return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Only the header has been read so far; checking it here keeps a picture with huge dimensions
    // from sizing the buffer below.
    if (image.width != DisplayWidth || image.height != DisplayHeight) {
        png_image_free(&image);
        return std::nullopt;
    }
    // libpng converts to the format asked for, so a grey or indexed PNG also arrives as three
    // bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::array<uint8_t, DisplayBytes> display{};
    for (std::size_t i = 0; i < display.size(); ++i) {
        // The first colour tried always beats this start value.
        int best = INT32_MAX;
        for (const Palette& palette : palettes())
            for (uint8_t level = 0; level < palette.levels.size(); ++level) {
                const Rgb& c = palette.levels[level];
                const int dr = rgb[3 * i] - c.r, dg = rgb[3 * i + 1] - c.g, db = rgb[3 * i + 2] - c.b;
                // Squared distance is enough for comparing. An exact colour gives 0 and cannot be
                // beaten; on a tie the earlier palette, then the lower level, stays because the
                // test is strict.
                if (const int d = dr * dr + dg * dg + db * db; d < best) best = d, display[i] = level;
            }
    }
    return display;
}

}  // namespace ports
