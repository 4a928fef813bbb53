// The save-state slots on disk: slot-N.state (ports/common/save_state.h) and a
// thumbnail slot-N.png of its display beside it, each written beside its
// target, flushed and renamed over it (ports::OutputFile), so neither is ever
// half there, even after a crash of the machine.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "ports/common/palette.h"
#include "ports/common/save_state.h"

namespace desktop {

class StateFiles {
public:
    explicit StateFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path statePath(int slot) const;
    std::filesystem::path thumbnailPath(int slot) const;
    // Empty, or why the state was not written (a thumbnail that fails is no failure).
    std::string save(int slot, std::span<const uint8_t> snapshot, device::Display display, const ports::Palette& palette) const;
    // Empty, or why the slot holds no state this program can use.
    std::string load(int slot, ports::SavedState& out) const;

private:
    std::filesystem::path folder_;
};

}  // namespace desktop
