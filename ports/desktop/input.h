// Keyboard and controller input turned into the handheld's key events. Each
// physical source (a key, a button, a D-pad, a stick) holds at most one code;
// a code stays down while any source holds it, so two keys for the same code
// do not release each other.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_scancode.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>

namespace desktop {

constexpr uint16_t KindPress = 257, KindRepeat = 262, KindRelease = 263;
constexpr uint16_t CodeCursorUp = 3, CodeCursorDown = 5, CodeBack = 11, CodeSelect = 86;
constexpr uint16_t NoCode = 0;

// The digit of one of the eight directions ("2" up, "1" up-left ...), or NoCode.
uint16_t directionCode(bool up, bool down, bool left, bool right);
// The direction of a stick position (SDL axis values, y grows downwards).
uint16_t stickCode(int x, int y);

class Input {
public:
    using Sink = std::function<void(uint16_t kind, uint16_t code)>;
    explicit Input(Sink sink) : sink_(std::move(sink)) {}

    // A source is any number naming one physical control.
    static uint64_t keySource(SDL_Scancode scancode) { return uint64_t(scancode); }
    static uint64_t controllerSource(int32_t instance, int part) {
        return (uint64_t(1) << 48) | (uint64_t(uint32_t(instance)) << 16) | uint64_t(part);
    }

    void press(uint64_t source, uint16_t code, bool repeat = false);
    void release(uint64_t source);
    // Moves a source to a new code (NoCode: released), for D-pads and sticks.
    void set(uint64_t source, uint16_t code);
    void releaseAll();
    void releaseController(int32_t instance);
    bool held(uint16_t code) const { return code < counts_.size() && counts_[code] > 0; }

private:
    Sink sink_;
    std::map<uint64_t, uint16_t> sources_;
    std::array<uint8_t, 128> counts_{};
};

}  // namespace desktop
