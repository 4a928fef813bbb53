// Writes the program's icon as a PNG of SIZE x SIZE pixels: morvathelquint_icon SIZE FILE
#include <cstdio>
#include <cstdlib>

#include "icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE FILE\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const desktop::Icon probe = desktop::ufoIcon(1, *desktop::paletteNamed("grey"));
    if (size < probe.width || size % probe.width != 0 || probe.width != probe.height) {
        std::fprintf(stderr, "%s: SIZE must be a multiple of %d\n", argv[0], probe.width);
        return 2;
    }
    const desktop::Icon icon = desktop::ufoIcon(size / probe.width, *desktop::paletteNamed("grey"));
    if (!desktop::writePngArgb(argv[2], icon.width, icon.height, icon.argb.data())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
