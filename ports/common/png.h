// PNG pictures of the display, scaled by an integer, in a palette.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "ports/common/files.h"
#include "ports/common/icon.h"
#include "ports/common/palette.h"

namespace ports {

// Writes an RGB PNG of (96 * scale) x (92 * scale) pixels. On failure returns
// false and, when error is given, says why.
bool writePng(const std::filesystem::path& path, device::Display display, const Palette& palette, int scale,
              std::string* error = nullptr, OutputRules rules = {});

// A picture of the display as writePng wrote it at scale 1 (a state's thumbnail),
// in any palette: each pixel the level whose colour in some palette is nearest.
// Nothing when the file is no PNG of 96 x 92 pixels (or larger than one could be).
std::optional<std::array<uint8_t, DisplayBytes>> readDisplayPng(const std::filesystem::path& path);

// The icon as an RGBA PNG, its bytes; nothing when libpng fails. The icon
// files of the desktop and the page, and the board's favicon.
std::optional<std::string> iconPng(const Icon& icon);

}  // namespace ports
