// The rule that turns physical controls into the handheld's key events, for
// every port. Each source (a key, a button, a D-pad, a stick, a finger) holds
// at most one code; a code stays down while any source holds it, so two
// controls for the same code do not release each other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "device/device.h"
#include "host/host.h"

namespace ports {

constexpr uint16_t NoCode = 0;

// The digit of one of the eight directions ("2" up, "1" up-left ...), or
// NoCode. Opposite directions held together cancel.
uint16_t directionCode(bool up, bool down, bool left, bool right);
// The direction of a stick position (axis values -32768..32767, y grows
// downwards), or NoCode inside the dead zone.
uint16_t stickCode(int x, int y);

class HeldKeys {
public:
    using Sink = std::function<void(uint16_t kind, uint16_t code)>;
    explicit HeldKeys(Sink sink) : sink_(std::move(sink)) {}

    // A source is a control within a group: group 0 is the keyboard, the
    // others are controllers, touch and whatever else a port has.
    static uint64_t source(uint32_t group, uint32_t part) { return uint64_t(group) << 32 | part; }

    // A repeat of a source that already holds the code sends KeyEventPressAlt.
    void press(uint64_t source, uint16_t code, bool repeat = false);
    void release(uint64_t source);
    // Moves a source to a new code (NoCode: released), for D-pads and sticks.
    void set(uint64_t source, uint16_t code);
    // Focus lost, the device changed: every held code is released.
    void releaseAll();
    // A controller unplugged: only its own sources are released.
    void releaseGroup(uint32_t group);
    bool held(uint16_t code) const { return code < counts_.size() && counts_[code] > 0; }
    // Room for this many sources held at once, so that no press allocates (a
    // port whose frames must not allocate reserves its number of controls).
    void reserve(std::size_t sources) { sources_.reserve(sources); }

private:
    using Held = std::pair<uint64_t, uint16_t>;  // source, code
    std::vector<Held>::iterator place(uint64_t source);  // where the source is or would go
    std::vector<Held>::iterator find(uint64_t source);   // end() when it holds nothing

    Sink sink_;
    std::vector<Held> sources_;  // ordered by source; keeps its room when emptied
    // The handheld's codes are all below 128.
    std::array<uint8_t, 128> counts_{};
};

// The one rule after a restore (a rewind, a loaded state), for every port: the
// restored system holds what the snapshot held, the keys of the device's record
// and the game's own held controls (a state may hold a control with no key
// down: InputMask 16 and nothing pressed), while the player holds others. The
// game is brought to the player's keys by its own key events, lowest code first:
// a release of each code that the system holds and the player does not, then a
// press of each that the player holds and the game does not act on (a release
// of a diagonal also takes the bit of a straight key still held).
template <typename Send>
void matchHeldKeys(device::Device& device, const HeldKeys& player, Send send) {
    for (uint16_t code = 1; code < 128; ++code)
        if (!player.held(code) && (device.keyHeld(code) || device.actsHeld(code)))
            send(uint16_t(KeyEventRelease), code);
    for (uint16_t code = 1; code < 128; ++code)
        if (player.held(code) && !device.actsHeld(code)) send(uint16_t(KeyEventPress), code);
}

}  // namespace ports
