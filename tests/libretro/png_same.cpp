// png_same A B: exit status 0 when the two PNG files hold the same picture
// (size and RGB of every pixel), 1 when they differ (saying where), 2 when one
// cannot be read.
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct Picture {
    png_uint_32 width = 0, height = 0;
    // Three bytes a pixel, rows packed without padding: pixel (x, y) starts at (y * width + x) *
    // 3.
    std::vector<png_byte> rgb;
};

bool read(const char* path, Picture& p) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::fprintf(stderr, "png_same: %s: %s\n", path, image.message);
        return false;
    }
    // Must be set before the size is computed and the read finished: libpng converts grey, palette
    // and 16-bit files to 8-bit RGB, so files stored differently can still compare equal.
    // Transparent pixels are blended onto the zeroed buffer, that is, black.
    image.format = PNG_FORMAT_RGB;
    p.width = image.width;
    p.height = image.height;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "png_same: %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_same A B\n");
        return 2;
    }
    Picture a, b;
    if (!read(argv[1], a) || !read(argv[2], b)) return 2;
    // Equal sizes mean equally long buffers, so the loop below can index b by a's length.
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "png_same: %ux%u against %ux%u\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
            // With a width of 160, i = 483 is pixel 161, reported as (1, 1): column, then row.
            const std::size_t pixel = i / 3;
            std::fprintf(stderr, "png_same: first difference at (%zu, %zu): %02x%02x%02x against %02x%02x%02x\n",
                         pixel % a.width, pixel / a.width, a.rgb[i], a.rgb[i + 1], a.rgb[i + 2], b.rgb[i],
                         b.rgb[i + 1], b.rgb[i + 2]);
            return 1;
        }
    return 0;
}
