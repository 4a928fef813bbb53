// What the window shows: the display through the chosen filter, with the
// PAUSED sign and the notices over it. It is uploaded and presented only
// when that picture changed, since the menus stand still most of the time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ports/common/lcd.h"
#include "ports/common/notice.h"
#include "window.h"

namespace desktop {

class Screen {
public:
    Screen(Window& window, const ports::Palette& palette, ports::Filter filter)
        : window_(window), palette_(&palette), filter_(filter) {}

    // A frame the system painted: the ghost moves on by a frame.
    void frame(device::Display display);
    // A display that does not follow the last one (a state loaded, a tick rewound): no trail.
    void jump(device::Display display);
    void setPalette(const ports::Palette& palette);
    void setFilter(ports::Filter filter, device::Display display);
    const ports::Palette& palette() const { return *palette_; }
    ports::Filter filter() const { return filter_; }
    // The sign in the middle ("PAUSED" and what the keys do then); empty for none.
    void setSign(std::string sign) { sign_ = std::move(sign); }
    // The corner's sign (">>" fast-forward, "<<" rewind); empty for none.
    void setBadge(std::string_view badge) { badge_ = badge; }
    // A message, shown after those before it (lasting: see ports::Notices).
    void notice(std::string_view text, uint64_t nowMs,
                ports::Notices::Lasting lasting = ports::Notices::Lasting::Pages) {
        notices_.post(text, nowMs, lasting);
    }
    // A key or button was pressed: what shows until a key goes.
    void keyPressed(uint64_t nowMs) {
        notices_.keyPressed(nowMs);
        if (picture_) stale_ = true;
        picture_.reset();
    }
    // A picture over the display (a slot's thumbnail) until the next key, with
    // its caption on the bottom line, a line at a time.
    void showPicture(const std::array<uint8_t, DisplayBytes>& display, std::string_view caption, uint64_t nowMs) {
        picture_ = display;
        stale_ = true;
        notices_.post(caption, nowMs, ports::Notices::Lasting::UntilKey);
    }
    // The answer to a key just pressed, shown at once (ports::Notices::status).
    void status(std::string_view text, uint64_t nowMs) { notices_.status(text, nowMs); }
    // Notices take the bottom line a line at a time, and leave the rest clear: in
    // a game the score's strip, over a menu the line below its entries.
    void setInGame(bool inGame) { inGame_ = inGame; }
    // Presents the picture if it differs from the one presented last; true when it did.
    bool present(uint64_t nowMs);
    // Presents the last picture again (an expose, a resize).
    void refresh();
    uint64_t presents() const { return presents_; }

private:
    Window& window_;
    const ports::Palette* palette_;
    ports::Filter filter_;
    ports::Ghost ghost_;
    ports::Shades base_{}, composed_{}, shown_{};
    bool inGame_ = false;
    bool framed_ = false;  // nothing is shown before the first frame
    bool stale_ = true;  // something besides the picture changed: present anyway
    int shownScale_ = 0;
    std::string sign_, badge_;
    std::optional<std::array<uint8_t, DisplayBytes>> picture_;
    ports::Notices notices_;
    uint64_t presents_ = 0;
};

}  // namespace desktop
