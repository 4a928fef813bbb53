// One session of the game inside a libretro frontend: the device and its
// settings file, game time counted in frames, the controls held, and the
// picture handed to the frontend. Knows nothing of the libretro calls.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/device.h"
#include "ports/common/held_keys.h"
#include "ports/common/palette.h"
#include "ports/common/store_lock.h"
#include "ports/libretro/keyboard.h"
#include "ports/libretro/picture.h"
#include "ports/libretro/timing.h"

namespace libretro {

// The RetroPad as the frontend reports it for one frame.
struct Pad {
    bool up = false, down = false, left = false, right = false;
    bool a = false, b = false, start = false, select = false;
    int stickX = 0, stickY = 0;  // the left stick, -32768..32767, y grows downwards
};

class Core {
public:
    Core(std::filesystem::path settingsPath, uint32_t seed);
    // Tears the device down, which stores the settings.
    ~Core();
    // The same now: the saves that failed, one line each, for the frontend's log.
    std::vector<std::string> close();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // One frame: this frame's controls (the pad, and a bit for each key of
    // keyboardTable() that is down), then a frame's time on the clock.
    // True when the game painted (the picture changed).
    bool runFrame(const Pad& pad, uint32_t keyboard);
    // The display in the palette's colours, as it is now.
    const Picture& picture();
    void setPalette(const ports::Palette& palette);
    const ports::Palette& palette() const { return *palette_; }
    // Like switching the handheld off and on: the settings are stored and read back.
    void reset();
    // The frontend changed the controller: everything held is released, the
    // keyboard too (a key still down is pressed again at the next frame).
    void releaseControls();

    uint64_t frames() const { return frames_; }
    uint32_t seed() const { return seed_; }
    device::Device& device() { return *device_; }

    // Save states: a header of ours (frames, seed, the controls held) and the
    // device's snapshot. A state that is refused leaves the game as it was.
    std::size_t stateBytes() const;
    void saveState(std::span<uint8_t> out) const;
    std::string loadState(std::span<const uint8_t> in);

private:
    // One slot per control: the keyboard table's keys, then the RetroPad's parts.
    enum PadPart { PadDpad, PadStick, PadA, PadB, PadStart, PadSelect, PadParts };
    static constexpr std::size_t KeyboardSlots = KeyboardKeys;
    static constexpr std::size_t SlotCount = KeyboardSlots + PadParts;
    static_assert(KeyboardSlots <= 32, "a bit of runFrame's keyboard for each key");

    void boot();
    void send(uint16_t kind, uint16_t code);
    void hold(std::size_t slot, uint16_t code);
    // Forgets every held control without telling the device.
    void forgetControls();
    // The display changed: the picture is made again when next asked for.
    void paint();

    std::filesystem::path settingsPath_;
    uint32_t seed_;
    uint64_t frames_ = 0;
    const ports::Palette* palette_ = &ports::defaultPalette();
    Colours colours_{};
    ports::SettingsLock storeLock_;  // before the device, which stores under it until its teardown
    std::unique_ptr<device::Device> device_;
    ports::HeldKeys keys_;
    bool muted_ = false;  // while the held keys are rebuilt, nothing reaches the device
    std::array<uint8_t, SlotCount> held_{};  // the code each slot holds, as sent
    Picture picture_{};
    // The display the picture was converted from; all of it is converted again
    // when stale (a new palette, a new boot).
    std::array<uint8_t, DisplayBytes> converted_{};
    bool stale_ = true;
    bool unconverted_ = true;  // the display may differ from the picture
};

}  // namespace libretro
