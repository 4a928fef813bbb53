/*
 * Colours the display as RGB, encodes it with libpng in two passes (first for the size, then for
 * the bytes) and hands the result to an output file. Nothing is opened at the path until the
 * encoding has succeeded.
 */
#include "ports/common/png.h"

#include <png.h>

#include "ports/common/files.h"

namespace ports {

bool writePng(const std::filesystem::path& path, device::Display display, const Palette& palette, int scale,
              std::string* error, OutputRules rules) {
    // toRgb clamps only its own copy of the scale, so the same clamp here keeps width and height
    // in step with the pixels it returns.
    scale = std::max(scale, 1);
    const std::vector<uint8_t> rgb = toRgb(display, palette, scale);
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
    const bool encodedOk = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
    if (!encodedOk) {
        if (error) *error = image.message[0] ? image.message : "cannot encode the picture";
        png_image_free(&image);
        return false;
    }
    png_image_free(&image);
    OutputFile out(path, rules);
    auto problem = out.open();
    // Without an open file neither write nor commit runs, and the problem from open is the one
    // reported.
    if (!problem) {
        out.write(encoded.data(), size);
        problem = out.commit();
    }
    if (problem && error) *error = *problem;
    return !problem;
}

}  // namespace ports
