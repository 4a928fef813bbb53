// The save-state slots on disk: slot-N.state (ports/common/save_state.h), a
// thumbnail slot-N.png of its display and a line on its screen slot-N.about
// ("in a game, 230 points") beside it, each written beside its
// target, flushed and renamed over it (ports::OutputFile), so neither is ever
// half there, even after a crash of the machine.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ports/common/palette.h"
#include "ports/common/save_state.h"

namespace desktop {

class StateFiles {
public:
    explicit StateFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path statePath(int slot) const;
    std::filesystem::path thumbnailPath(int slot) const;
    std::filesystem::path aboutPath(int slot) const;
    // Empty, or why the state was not written (a thumbnail or line that fails is no failure).
    std::string save(int slot, std::span<const uint8_t> snapshot, device::Display display,
                     const ports::Palette& palette, std::string_view about) const;
    // Empty, or why the slot holds no state this program can use.
    std::string load(int slot, ports::SavedState& out) const;

    // What F6 and F7 show of a slot: its thumbnail, when there is one, and a
    // caption: "Slot 3, 14:02, in a game, 230 points", "Slot 3 (empty)", or
    // "Slot 3: " and why its state cannot be used.
    struct Look {
        std::optional<std::array<uint8_t, DisplayBytes>> picture;
        std::string caption;
    };
    Look look(int slot) const;

private:
    std::filesystem::path folder_;
};

}  // namespace desktop
