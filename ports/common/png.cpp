#include "ports/common/png.h"

#include <png.h>

namespace ports {

bool writePng(const std::filesystem::path& path, device::Display display, const Palette& palette, int scale,
              std::string* error) {
    scale = std::max(scale, 1);
    const std::vector<uint8_t> rgb = toRgb(display, palette, scale);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(DisplayWidth * scale);
    image.height = png_uint_32(DisplayHeight * scale);
    image.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    if (!ok && error) *error = image.message[0] ? image.message : "cannot write the file";
    png_image_free(&image);
    return ok;
}

}  // namespace ports
