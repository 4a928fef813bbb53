/*
 * Supplies the values that board runs are held against: the cached name of this build, the
 * settings record every board run begins with, and the conversion between bytes and hex text.
 */
#include "ports/common/board_rules.h"

#include "ports/common/build_name.h"

namespace board {

const std::string& thisBuild() {
    static const std::string build = ports::buildName();
    return build;
}

std::string hexOf(std::span<const uint8_t> bytes) {
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::optional<ports::SettingsImage> settingsFromHex(std::string_view hex) {
    ports::SettingsImage image{};
    // The exact length is required, so the loop can index both digits of each byte. Upper-case
    // digits are refused; "1f" gives 1 * 16 + 15 = 31.
    if (hex.size() != image.size() * 2) return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (std::size_t i = 0; i < image.size(); ++i) {
        const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        image[i] = uint8_t(high * 16 + low);
    }
    return image;
}

ports::SettingsImage boardSettings() {
    ports::SettingsImage image{};
    image[UfoCountAt] = BoardUfoCount;
    image[ShipSpeedAt] = BoardShipSpeed;
    return image;
}

}  // namespace board
