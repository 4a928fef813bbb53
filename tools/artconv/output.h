// What the tool writes: the packed arrays as C++, and the contact sheet.
#pragma once

#include <map>
#include <string>

#include "art.h"

namespace artconv {

using Catalogue = std::map<std::string, Picture>;

// Header (height, width) then four pixels a byte, first pixel in the low bits.
std::vector<uint8_t> pack(const Picture& picture);

void writeSource(const Catalogue& pictures, const std::string& path);

// Every asset scaled up, and each menu-style screen composed as it is shown.
void writeSheet(const Catalogue& pictures, const std::string& path, int scale);

}  // namespace artconv
