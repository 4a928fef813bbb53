#include "ports/common/notice.h"

#include <algorithm>

#include "device/font.h"

namespace ports {

namespace {

constexpr int LinePitch = device::font::GlyphRows + 1;
constexpr int Margin = 1;

// The longest start of word that fits the width, at least one character.
std::size_t fitting(std::string_view word, int width) {
    std::size_t n = 1;
    while (n < word.size() && device::font::textWidth(word.substr(0, n + 1)) <= width) ++n;
    return n;
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (device::font::textWidth(joined) <= width) {
            line = joined;
            at = end;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        const std::size_t n = fitting(word, width);
        lines.emplace_back(word.substr(0, n));
        at += n;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

void drawBanner(Shades& shades, std::string_view text, Place place) {
    std::vector<std::string> lines = wrapText(text, DisplayWidth - 2 * Margin);
    if (lines.size() > std::size_t(NoticeLines)) lines.resize(std::size_t(NoticeLines));
    if (lines.empty()) return;
    const int height = int(lines.size()) * LinePitch + 1;
    const int top = place == Place::Top ? 0 : place == Place::Bottom ? DisplayHeight - height : (DisplayHeight - height) / 2;
    std::fill_n(shades.begin() + std::ptrdiff_t(top) * DisplayWidth, std::size_t(height) * DisplayWidth, uint8_t(0));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int x = (DisplayWidth - device::font::textWidth(lines[k])) / 2;
        device::font::draw(shades, x, top + 1 + int(k) * LinePitch, lines[k], 3 * ShadeStep);
    }
}

}  // namespace ports
