#include "ports/common/png.h"

#include <png.h>

#include "ports/common/files.h"

namespace ports {

bool writePng(const std::filesystem::path& path, device::Display display, const Palette& palette, int scale,
              std::string* error, OutputRules rules) {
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
    if (!problem) {
        out.write(encoded.data(), size);
        problem = out.commit();
    }
    if (problem && error) *error = *problem;
    return !problem;
}

std::optional<std::string> iconPng(const Icon& icon) {
    std::vector<uint8_t> rgba(icon.argb.size() * 4);
    for (std::size_t i = 0; i < icon.argb.size(); ++i) {
        const uint32_t p = icon.argb[i];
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
        if (!png_image_write_to_memory(&image, encoded->data(), &size, 0, rgba.data(), 0, nullptr))
            encoded.reset();
        else
            encoded->resize(size);
    }
    png_image_free(&image);
    return encoded;
}

}  // namespace ports
