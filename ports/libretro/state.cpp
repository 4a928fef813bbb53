// Save states: a small head of the core's own, then the device's snapshot.
//
//   0  "MVQL"                 8  frames run, u64
//   4  head version, u16     16  seed of this boot, u32
//   6  head size, u16        20  the code each control slot holds, one byte a slot
//  60  checksum of bytes 0 to 59, u32 (FNV-1a)
//  64  the device's snapshot
//
// Numbers are little-endian, as in the snapshot.
#include <cstring>

#include "device/bytes.h"
#include "ports/libretro/core.h"

namespace libretro {

namespace {

constexpr uint8_t Magic[4] = {'M', 'V', 'Q', 'L'};
constexpr uint16_t HeadVersion = 1;
constexpr std::size_t HeadBytes = 64, SlotsAt = 20, ChecksumAt = 60;

using device::getLittle;
using device::putLittle;

uint32_t checksum(const uint8_t* p, std::size_t n) { return device::fnv1a32({p, n}); }

}  // namespace

std::size_t Core::stateBytes() const {
    static_assert(SlotsAt + SlotCount <= ChecksumAt);
    return HeadBytes + device_->snapshotBytes();
}

void Core::saveState(std::span<uint8_t> out) const {
    uint8_t* head = out.data();
    std::memset(head, 0, HeadBytes);
    std::memcpy(head, Magic, 4);
    putLittle(head + 4, HeadVersion);
    putLittle(head + 6, uint16_t(HeadBytes));
    putLittle(head + 8, frames_);
    putLittle(head + 16, seed_);
    std::memcpy(head + SlotsAt, held_.data(), SlotCount);
    putLittle(head + ChecksumAt, checksum(head, ChecksumAt));
    device_->saveSnapshot(out.subspan(HeadBytes, out.size() - HeadBytes));
}

std::string Core::loadState(std::span<const uint8_t> in) {
    // Everything is checked before anything changes.
    if (in.size() != stateBytes())
        return "a state of " + std::to_string(in.size()) + " bytes; this build's are " + std::to_string(stateBytes());
    const uint8_t* head = in.data();
    if (std::memcmp(head, Magic, 4) != 0) return "not a state of this core";
    if (getLittle<uint16_t>(head + 4) != HeadVersion || getLittle<uint16_t>(head + 6) != HeadBytes)
        return "a state of another version of this core";
    if (getLittle<uint32_t>(head + ChecksumAt) != checksum(head, ChecksumAt)) return "a damaged state (its head)";
    for (std::size_t slot = 0; slot < SlotCount; ++slot)
        if (head[SlotsAt + slot] >= 128) return "a damaged state (its controls)";
    // The clock stands where the frame count puts it; the bound comes first, so
    // that clockAfter cannot overflow on a count no session reaches.
    const uint64_t frames = getLittle<uint64_t>(head + 8);
    if (frames > MaximumFrames || clockAfter(frames) != device::snapshotClock(in.subspan(HeadBytes)))
        return "a state the game cannot reach (its frame count)";
    if (std::string problem = device_->restoreSnapshot(in.subspan(HeadBytes)); !problem.empty()) return problem;

    frames_ = frames;
    seed_ = getLittle<uint32_t>(head + 16);
    // The held keys as they were when the state was taken: the frontend's
    // rewind, run-ahead and netplay give the next frames the controls of the
    // run that took the state, so those are what the player holds now. The
    // table is rebuilt without a word to the device; then every port's rule
    // after a restore brings the device to it (a state whose head and snapshot
    // disagree is mended there), and the next frame's controls are told apart
    // from those, as they were in that run.
    forgetControls();
    muted_ = true;
    for (std::size_t slot = 0; slot < SlotCount; ++slot) hold(slot, head[SlotsAt + slot]);
    muted_ = false;
    ports::matchHeldKeys(*device_, keys_, [this](uint16_t kind, uint16_t code) { device_->key(kind, code); });
    paint();
    return {};
}

}  // namespace libretro
