/*
 * Tracks which source holds which code and tells the sink when that changes. sources_ is sorted by
 * source for binary search, and counts_ has the number of sources on each code; press and release
 * change the two together. Other ways of letting go all pass through release, which sends the
 * event only when the last source leaves a code.
 */
#include "ports/common/held_keys.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ports {

uint16_t directionCode(bool up, bool down, bool left, bool right) {
    if (up && down) up = down = false;
    if (left && right) left = right = false;
    // Rows run from up to down and columns from left to right; the 0 in the middle is NoCode. Up
    // with left picks '1'.
    static constexpr char Grid[3][3] = {{'1', '2', '3'}, {'4', 0, '6'}, {'7', '8', '9'}};
    return uint16_t(Grid[up ? 0 : down ? 2 : 1][left ? 0 : right ? 2 : 1]);
}

uint16_t stickCode(int x, int y) {
    constexpr double DeadZone = 12000;
    const double dx = x, dy = y;
    // The dead zone is a circle, compared in squares to spare a root: (8000, 8000) gives 128
    // million against 144 million and is still inside.
    if (dx * dx + dy * dy < DeadZone * DeadZone) return NoCode;
    // Eight sectors of 45 degrees, centred on the axes and the diagonals.
    constexpr double Pi = 3.14159265358979323846;
    // Rounding gives -4 to 4, and the mask wraps the negatives: straight up has a negative y,
    // gives -2, becomes 6 and picks '2'.
    const int sector = int(std::lround(std::atan2(dy, dx) / (Pi / 4))) & 7;
    static constexpr char Sectors[8] = {'6', '9', '8', '7', '4', '1', '2', '3'};
    return uint16_t(Sectors[sector]);
}

std::vector<HeldKeys::Held>::iterator HeldKeys::place(uint64_t source) {
    return std::lower_bound(sources_.begin(), sources_.end(), source,
                            [](const Held& held, uint64_t s) { return held.first < s; });
}

std::vector<HeldKeys::Held>::iterator HeldKeys::find(uint64_t source) {
    auto it = place(source);
    return it != sources_.end() && it->first == source ? it : sources_.end();
}

void HeldKeys::press(uint64_t source, uint16_t code, bool repeat) {
    if (code == NoCode || code >= counts_.size()) return;
    auto it = find(source);
    if (it != sources_.end() && it->second == code) {
        if (repeat) sink_(KeyEventPressAlt, code);
        return;
    }
    // The old code is let go before the new one is pressed. This erases an entry, so the place is
    // searched again afterwards.
    if (it != sources_.end()) release(source);
    sources_.insert(place(source), Held{source, code});
    // The press is sent even if another source already holds the code; only the release waits for
    // the last one.
    ++counts_[code];
    // A repeat of a key that we released when focus went away is a new press.
    sink_(KeyEventPress, code);
}

void HeldKeys::release(uint64_t source) {
    auto it = find(source);
    if (it == sources_.end()) return;
    const uint16_t code = it->second;
    sources_.erase(it);
    if (--counts_[code] == 0) sink_(KeyEventRelease, code);
}

void HeldKeys::set(uint64_t source, uint16_t code) {
    if (code == NoCode)
        release(source);
    else
        press(source, code);
}

void HeldKeys::releaseAll() {
    while (!sources_.empty()) release(sources_.front().first);
}

void HeldKeys::releaseGroup(uint32_t group) {
    // Collected first, because release erases from sources_ and would upset a loop over it.
    std::vector<uint64_t> gone;
    for (const auto& [source, code] : sources_)
        if (uint32_t(source >> 32) == group) gone.push_back(source);
    for (uint64_t source : gone) release(source);
}

}  // namespace ports
