// The web page's files, served by the board under /play/ so that one process
// is the whole site (and the page knows it is served by a board).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "board/service.h"

namespace board {

// The file for a path below /play/ ("" is index.html); nothing outside root,
// no hidden names, regular files only.
Reply siteFile(const std::filesystem::path& root, std::string_view relative);

// The web page the board serves without --site: beside the program in the
// build tree (a link, site/, that the build makes), else the one installed
// with it (../share/morvathelquint/site); empty when neither holds a page.
std::filesystem::path defaultSite();

}  // namespace board
