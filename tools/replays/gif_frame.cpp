// morvathelquint-gif-frame GIF INDEX OUT.png: one picture of an animated GIF
// as a viewer shows it (the frames up to INDEX drawn over each other), to look
// at a recording without a GIF viewer. Prints the frame count and the delays.
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: morvathelquint-gif-frame GIF INDEX OUT.png\n");
        return 2;
    }
    int code = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &code);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "morvathelquint-gif-frame: %s: %s\n", argv[1], GifErrorString(gif ? gif->Error : code));
        return 1;
    }
    const int index = std::atoi(argv[2]);
    if (index < 0 || index >= gif->ImageCount) {
        std::fprintf(stderr, "morvathelquint-gif-frame: %s has frames 0 to %d\n", argv[1], gif->ImageCount - 1);
        return 2;
    }
    long total = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        total += control.DelayTime;
    }
    std::printf("%d frames, %ld centiseconds, %dx%d\n", gif->ImageCount, total, gif->SWidth, gif->SHeight);
    std::vector<uint8_t> rgb(std::size_t(gif->SWidth) * std::size_t(gif->SHeight) * 3, 0);
    for (int i = 0; i <= index; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const auto& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x]];
                uint8_t* p = &rgb[(std::size_t(d.Top + y) * std::size_t(gif->SWidth) + std::size_t(d.Left + x)) * 3];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
            }
    }
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(gif->SWidth);
    out.height = png_uint_32(gif->SHeight);
    out.format = PNG_FORMAT_RGB;
    const bool ok = png_image_write_to_file(&out, argv[3], 0, rgb.data(), 0, nullptr) != 0;
    DGifCloseFile(gif, &code);
    if (!ok) {
        std::fprintf(stderr, "morvathelquint-gif-frame: cannot write %s: %s\n", argv[3], out.message);
        return 1;
    }
    return 0;
}
