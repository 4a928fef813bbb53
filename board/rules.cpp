/*
 * Provides the build name, computed once and then kept, bytes spelled as hex, and a settings image
 * carrying the board's own values.
 */
#include "board/rules.h"

#include "ports/common/build_name.h"

namespace board {

const std::string& thisBuild() {
    static const std::string build = ports::buildName();
    return build;
}

std::string hexOf(std::span<const uint8_t> bytes) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    // High half first: 0x3f gives 3f.
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

ports::SettingsImage boardSettings() {
    ports::SettingsImage image{};
    image[12] = BoardUfoCount;
    image[13] = BoardShipSpeed;
    return image;
}

}  // namespace board
