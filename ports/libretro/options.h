// The core's options as a frontend shows them: the palette of the four grey levels.
#pragma once

#include <libretro.h>

#include "ports/common/palette.h"

namespace libretro {

inline constexpr const char* PaletteOption = "morvathelquint_palette";

// Declares the options through the newest interface the frontend has: options
// v2, else v1, else the old variables. Returns that interface's version (2, 1, 0).
unsigned declareOptions(retro_environment_t environment);
// The palette chosen in the frontend; the default one when it names none we have.
const ports::Palette& chosenPalette(retro_environment_t environment);

}  // namespace libretro
