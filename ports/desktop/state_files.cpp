/*
 * Keeps numbered save-state slots as files in one folder. Saving encodes the snapshot with the
 * current time and writes that first, then the picture and the line that go with it; loading reads
 * and decodes the state alone. The look of a slot builds on loading, so its picture and time are
 * shown only when the state itself decodes. Nothing is cached between calls: the folder path is
 * all they share.
 */
#include "state_files.h"

#include <chrono>
#include <ctime>
#include <vector>

#include "paths.h"
#include "ports/common/files.h"
#include "ports/common/png.h"
#include "ports/common/printable.h"

namespace desktop {

namespace {

// A state is a header and a snapshot of about 18 KB; anything far larger is not one.
constexpr std::size_t MaxStateBytes = 1u << 20;
// The line on a slot's screen is a few words.
constexpr std::size_t MaxAboutBytes = 256;

// "14:02" for a time today, else "2027-01-02 14:02", in local time.
std::string when(int64_t seconds) {
    const std::time_t taken = std::time_t(seconds), now = std::time(nullptr);
    std::tm at{}, today{};
    localtime_r(&taken, &at);
    localtime_r(&now, &today);
    // Year and day of the year decide, not the time elapsed: a state taken at 23:59 and looked at
    // two minutes later, at 00:01, shows its full date.
    const bool sameDay = at.tm_year == today.tm_year && at.tm_yday == today.tm_yday;
    char text[32];
    std::strftime(text, sizeof text, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &at);
    return text;
}

}  // namespace

std::filesystem::path StateFiles::statePath(int slot) const { return folder_ / ("slot-" + std::to_string(slot) + ".state"); }

std::filesystem::path StateFiles::thumbnailPath(int slot) const { return folder_ / ("slot-" + std::to_string(slot) + ".png"); }

std::filesystem::path StateFiles::aboutPath(int slot) const {
    return folder_ / ("slot-" + std::to_string(slot) + ".about");
}

std::string StateFiles::save(int slot, std::span<const uint8_t> snapshot, device::Display display,
                             const ports::Palette& palette, std::string_view about) const {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return "cannot create " + folder_.string() + ": " + error.message();
    const auto taken = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::vector<uint8_t> bytes = ports::encodeState(snapshot, taken.count());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A state that cannot be written ends the save here, before the picture and the line are
    // replaced, so those two still belong to what the slot held before.
    if (auto problem = ports::writeOutput(statePath(slot), text, DurableOutput)) return *problem;
    // A missing thumbnail or line is no failure: the slot is shown without it.
    ports::writePng(thumbnailPath(slot), display, palette, 1, nullptr, DurableOutput);
    ports::writeOutput(aboutPath(slot), about, DurableOutput);
    return {};
}

std::string StateFiles::load(int slot, ports::SavedState& out) const {
    const std::filesystem::path path = statePath(slot);
    // Asked first so that a slot never used gets this short answer; a file that is there but
    // cannot be read gives the reader's own reason.
    if (ports::missing(path)) return "empty slot";
    std::string text;
    if (auto problem = ports::readInput(path.string(), text, false, MaxStateBytes)) return *problem;
    return ports::decodeState(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), out);
}

StateFiles::Look StateFiles::look(int slot) const {
    const std::string name = "Slot " + std::to_string(slot);
    if (ports::missing(statePath(slot))) return {std::nullopt, name + " (empty)"};
    ports::SavedState state;
    if (std::string problem = load(slot, state); !problem.empty()) return {std::nullopt, name + ": " + problem};
    Look look{ports::readDisplayPng(thumbnailPath(slot)), name + ", " + when(state.takenSeconds)};
    std::string about;
    // readInput returns a problem or nothing, so the negation means the line was read. Only its
    // first line joins the caption, made printable, since the file may hold anything.
    if (!ports::readInput(aboutPath(slot).string(), about, false, MaxAboutBytes)) {
        if (const auto end = about.find('\n'); end != std::string::npos) about.resize(end);
        if (!about.empty()) look.caption += ", " + ports::printable(about);
    }
    return look;
}

}  // namespace desktop
