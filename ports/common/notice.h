// Short messages over the display, in the device's own pixel font: what a port
// did (a screenshot saved, a state loaded or refused) and its PAUSED sign.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ports/common/lcd.h"

namespace ports {

// How long a notice stays.
constexpr uint32_t NoticeMs = 2000;
// The most lines a notice takes; the rest is cut.
constexpr int NoticeLines = 4;

// Splits a text into lines that fit the width in the device font: at spaces,
// and inside a word too long for a line of its own.
std::vector<std::string> wrapText(std::string_view text, int width);

enum class Place { Top, Middle, Bottom };
// Draws the text wrapped to the display's width on a dark band across it, in
// the brightest shade, at the top, the middle or the bottom.
void drawBanner(Shades& shades, std::string_view text, Place place);

// The notice to show: the latest one posted, for NoticeMs.
class Notices {
public:
    void post(std::string text, uint64_t nowMs) {
        text_ = std::move(text);
        until_ = nowMs + NoticeMs;
    }
    // The text showing at nowMs; empty when none is.
    std::string_view showing(uint64_t nowMs) const { return nowMs < until_ ? std::string_view(text_) : std::string_view(); }
    // When the showing notice goes away.
    uint64_t until() const { return until_; }

private:
    std::string text_;
    uint64_t until_ = 0;
};

}  // namespace ports
