/*
 * Keeps save states in numbered slots of one folder, a state file and its picture per slot. Saving
 * makes the folder if needed, encodes the snapshot with the wall-clock time in whole seconds, then
 * writes the state and after it the thumbnail. Loading reads the state under a size cap and leaves
 * the verdict on its bytes to decodeState. Both return an empty string for success and a reason
 * otherwise.
 */
#include "state_files.h"

#include <chrono>
#include <vector>

#include "ports/common/files.h"
#include "paths.h"
#include "ports/common/png.h"

namespace desktop {

namespace {

// A state is a header and a snapshot of about 18 KB; anything far larger is not one.
constexpr std::size_t MaxStateBytes = 1u << 20;

}  // namespace

std::filesystem::path StateFiles::statePath(int slot) const { return folder_ / ("slot-" + std::to_string(slot) + ".state"); }

std::filesystem::path StateFiles::thumbnailPath(int slot) const { return folder_ / ("slot-" + std::to_string(slot) + ".png"); }

std::string StateFiles::save(int slot, std::span<const uint8_t> snapshot, device::Display display, const ports::Palette& palette) const {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return "cannot create " + folder_.string() + ": " + error.message();
    const auto taken = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::vector<uint8_t> bytes = ports::encodeState(snapshot, taken.count());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The state goes first: if it fails, the return here leaves the slot's thumbnail untouched.
    if (auto problem = ports::writeOutput(statePath(slot), text, DurableOutput)) return *problem;
    ports::writePng(thumbnailPath(slot), display, palette, 1, nullptr, DurableOutput);  // a missing thumbnail is no failure
    return {};
}

std::string StateFiles::load(int slot, ports::SavedState& out) const {
    const std::filesystem::path path = statePath(slot);
    // An absent file is singled out before reading, so an unused slot gives this short answer and
    // not a read error.
    if (ports::missing(path)) return "empty slot";
    std::string text;
    if (auto problem = ports::readInput(path.string(), text, false, MaxStateBytes)) return *problem;
    return ports::decodeState(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), out);
}

}  // namespace desktop
