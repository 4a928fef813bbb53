// The program's icon: the game's own UFO sprite, scaled up, on a transparent ground.
#pragma once

#include <cstdint>
#include <vector>

#include "ports/common/palette.h"

namespace ports {

struct Icon {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;  // row-major, 0 where the sprite is transparent
};

Icon ufoIcon(int scale, const Palette& palette);

}  // namespace ports
