// The pilot that plays the game on a device as a player reading the screen
// would: it shoots and dodges until the weapon has reached its top level, then
// flies into UFOs until the game is over. The Driver notes every key it
// presses as a replay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>

#include "device/device.h"
#include "ports/common/replay.h"

namespace pilot {

class Driver {
public:
    Driver(const std::filesystem::path& settings, uint32_t seed);
    void key(uint16_t kind, uint16_t code);
    void tap(uint16_t code, uint32_t wait = 8);
    void run(uint32_t ticks);
    // Holds exactly these keys from now on.
    void hold(const std::set<uint16_t>& keys);
    uint32_t ticks() const { return ticks_; }
    // Tears the run down and writes it (an empty path: throws it away).
    void finish(const std::filesystem::path& output);

private:
    device::Device device_;
    ports::Replay replay_;
    uint32_t ticks_ = 0;
    std::set<uint16_t> held_;
};

// Plays from the main menu's "new game" to the game-over screen; whether the
// weapon reached its top level.
bool playGame(Driver& d);

}  // namespace pilot
