// morvathelquint-gif-frame GIF INDEX OUT.png: one picture of an animated GIF
// as a viewer shows it (the frames up to INDEX drawn over each other), to look
// at a recording without a GIF viewer. Prints the frame count and the delays.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gif_picture.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: morvathelquint-gif-frame GIF INDEX OUT.png\n");
        return 2;
    }
    int code = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &code);
    if (!gif) {
        std::fprintf(stderr, "morvathelquint-gif-frame: %s: %s\n", argv[1], GifErrorString(code));
        return 1;
    }
    char* end = nullptr;
    const long index = std::strtol(argv[2], &end, 10);
    if (!*argv[2] || *end || index < 0 || index > 1000000000L) {
        std::fprintf(stderr, "morvathelquint-gif-frame: bad frame index \"%s\"\n", argv[2]);
        DGifCloseFile(gif, &code);
        return 2;
    }
    tools::GifPicture picture;
    const auto problem = tools::readGifPicture(gif, int(index), picture);
    DGifCloseFile(gif, &code);
    if (problem) {
        std::fprintf(stderr, "morvathelquint-gif-frame: %s: %s\n", argv[1], problem->c_str());
        return picture.whole ? 2 : 1;
    }
    std::printf("%d frames, %ld centiseconds, %dx%d\n", picture.frames, picture.centiseconds, picture.width,
                picture.height);
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(picture.width);
    out.height = png_uint_32(picture.height);
    out.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&out, argv[3], 0, picture.rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "morvathelquint-gif-frame: cannot write %s: %s\n", argv[3], out.message);
        return 1;
    }
    return 0;
}
