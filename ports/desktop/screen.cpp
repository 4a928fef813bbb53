/*
 * Builds the picture in layers and presents it only on a change: frame() and jump() fill base_,
 * present() copies it to composed_, draws signs and notices there, and compares the result with
 * shown_.
 */
#include "screen.h"

namespace desktop {

void Screen::frame(device::Display display) {
    framed_ = true;
    if (filter_ == ports::Filter::Ghost)
        ghost_.add(display, base_);
    else
        ports::shadesOf(display, base_);
}

void Screen::jump(device::Display display) {
    // The trail must go before the new display is added, or the old one would shine through.
    ghost_.reset();
    frame(display);
}

void Screen::setPalette(const ports::Palette& palette) {
    palette_ = &palette;
    stale_ = true;
}

void Screen::setFilter(ports::Filter filter, device::Display display) {
    filter_ = filter;
    stale_ = true;
    jump(display);
}

bool Screen::present(uint64_t nowMs) {
    if (!framed_) return false;
    // A thumbnail replaces the display, sign and badge; its caption still comes from the notices.
    if (picture_) {
        ports::shadesOf(*picture_, composed_);
    } else {
        composed_ = base_;
        if (!sign_.empty()) ports::drawNoticeBand(composed_, sign_, ports::Place::Middle);
        ports::drawBadge(composed_, badge_);
    }
    if (auto lines = notices_.showing(nowMs, 1); !lines.empty())
        ports::drawNoticeBand(composed_, lines, inGame_ ? ports::Place::Strip : ports::Place::Bottom);
    // The grid depends on the scale, which a resize changes.
    const int scale = filter_ == ports::Filter::Grid ? window_.scale() : 0;
    if (!stale_ && composed_ == shown_ && scale == shownScale_) return false;
    window_.show(composed_, *palette_, filter_ == ports::Filter::Grid);
    shown_ = composed_;
    shownScale_ = scale;
    stale_ = false;
    ++presents_;
    return true;
}

void Screen::refresh() {
    if (filter_ == ports::Filter::Grid) stale_ = true;  // the new size may want another grid
    // The next present() uploads anyway, so showing the old picture again is needless.
    if (stale_) return;
    window_.refresh();
}

}  // namespace desktop
