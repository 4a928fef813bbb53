// Writes the program's icon as an RGBA PNG of SIZE x SIZE pixels: morvathelquint_icon SIZE FILE
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ports/common/files.h"
#include "ports/common/icon.h"
#include "ports/common/png.h"

// Draws the UFO icon at a whole multiple of its own size and writes it as a PNG. Wrong arguments
// return 2, a failed encoding or write returns 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE FILE\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const int side = ports::ufoIcon(1, ports::defaultPalette()).width;
    // The icon at scale 1 gives the side. Text that is no number becomes 0 in atoi, which divides
    // evenly, so the first test must refuse it.
    if (size < side || size % side != 0) {
        std::fprintf(stderr, "%s: SIZE must be a multiple of %d\n", argv[0], side);
        return 2;
    }
    const auto bytes = ports::iconPng(ports::ufoIcon(size / side, ports::defaultPalette()));
    if (!bytes) {
        std::fprintf(stderr, "%s: cannot encode the icon\n", argv[0]);
        return 1;
    }
    if (auto problem = ports::writeOutput(argv[2], *bytes, {.regularOnly = true})) {
        std::fprintf(stderr, "%s: %s\n", argv[0], problem->c_str());
        return 1;
    }
    return 0;
}
