// The picture the core hands to its frontend: the display's grey levels in
// XRGB8888 through the palette's four colours. Called by Core::picture when a
// frame the frontend shows follows a paint, so it does only the rows that changed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/host.h"

namespace libretro {

using Picture = std::array<uint32_t, DisplayBytes>;  // XRGB8888, row by row
using Colours = std::array<uint32_t, 4>;             // a level's colour; 3 and above are level 3

// The display as last converted, row by row, so that a row that did not change
// is not converted again; all of it is converted when `all` is set (a new
// palette, a new boot). Uses the processor's wider vectors where it has them.
void convertChangedRows(std::span<const uint8_t, DisplayBytes> display, std::array<uint8_t, DisplayBytes>& converted,
                        Picture& out, const Colours& colours, bool all);

// The same without the wider vectors, for the tests to hold the two to each other.
void convertChangedRowsPortably(std::span<const uint8_t, DisplayBytes> display,
                                std::array<uint8_t, DisplayBytes>& converted, Picture& out, const Colours& colours,
                                bool all);

}  // namespace libretro
