// The options screen: ship speed, UFO count, and the way back to the menu.
#include "assets/assets.h"
#include "frontend/frontend.h"
#include "graphics/graphics.h"
#include "store/settings.h"

namespace {

struct OptionText {
    uint8_t value;
    const char* text;
};

struct OptionLine {
    const OptionText* texts;  // three values with their words
    const char* raw;          // a value outside the three: the label and the number
};

constexpr OptionText ShipSpeedTexts[3] = {{3, "ship speed: high"}, {2, "ship speed: norm"}, {1, "ship speed: low"}};
constexpr OptionText UfoCountTexts[3] = {{11, "UFO count: high"}, {8, "UFO count: norm"}, {5, "UFO count: low"}};
constexpr OptionLine ShipSpeedLine = {ShipSpeedTexts, "ship speed: %d"};
constexpr OptionLine UfoCountLine = {UfoCountTexts, "UFO count: %d"};

// Only a damaged stored record holds another value; showing it lets the
// player see it and step it back into range.
void drawOption(HostCanvas* canvas, int32_t x, int32_t y, const OptionLine& line, uint8_t value) {
    for (int i = 0; i < 3; ++i) {
        if (line.texts[i].value != value) continue;
        drawText(canvas, x, y, line.texts[i].text);
        return;
    }
    drawText(canvas, x, y, line.raw, value);
}

}  // namespace

void paintOptions(HostCanvas* canvas) {
    drawOption(canvas, 9, 30, ShipSpeedLine, Settings.shipSpeed);
    drawOption(canvas, 10, 40, UfoCountLine, Settings.ufoCount);
    drawText(canvas, 17, 50, "back to menu");
    invertScreen();
    drawPictures(OptionsBanner, HorizonBackdrop);
    invertBar(OptionsCursor, OptionsBarFirstColumn, OptionsBarLastColumn);
}
