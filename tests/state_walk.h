// The walk of a snapshot's fields through values outside their domains: one
// table for every port that restores snapshots (the headless runner's restore
// and the core's). Each case writes bytes at a place in a snapshot taken from
// a running game; `refused` says whether the restore must refuse it (a value
// the system cannot reach) or take it (an extreme value inside the domain,
// which the following ticks must then survive).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/snapshot_layout.h"
#include "host/state_map.h"

namespace walk {

// Bytes at a place of a snapshot.
struct Write {
    const char* field;  // a state-map name, or the device's part ("now", "flags", ...)
    std::size_t offset;  // within the field
    std::vector<uint8_t> bytes;
};

struct Case {
    const char* field;
    std::size_t offset;
    std::vector<uint8_t> bytes;
    bool refused;
    // More places, for a value that needs another to meet the game's rules.
    std::vector<Write> also = {};
};

inline std::vector<uint8_t> le(uint64_t v, int n) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
inline std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The device's part: the clock is 30 000 ms into the run for these cases
// (see clockCase), the timer's period 30.
inline const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // The device's own values.
        {"display", 1234, {4}, true},
        {"display", 0, {0xFF}, true},
        {"flags", 0, le(0, 4), true},      // a timer left off
        {"flags", 0, le(1 | 2, 4), true},  // armed and released
        {"flags", 0, le(1 | 4, 4), true},  // a paint waiting
        {"period", 0, le(0, 4), true},
        {"period", 0, le(29, 4), true},
        {"clock", 0, cat(le(uint64_t(1) << 40, 8), le(0, 8)), true},  // far ahead of its timer
        {"clock", 0, cat(le(100, 8), le(131, 8)), true},              // due more than a period ahead
        {"clock", 0, cat(le(device::MaximumClock + 1, 8), le(device::MaximumClock + 20, 8)), true},
        {"clock", 0, cat(le(device::MaximumClock, 8), le(device::MaximumClock + 20, 8)), true},  // where it wraps
        {"clock", 0, cat(le(device::MaximumClock - 30, 8), le(device::MaximumClock - 5, 8)), false},
        {"held", 0, le(~uint64_t(0), 8), false},
        {"paints", 0, le(~uint64_t(0), 8), false},
        {"tickValue", 0, le(0xFFFFFFFF, 4), false},
        // The system's state map.
        {"screenState", 0, {9}, true},
        {"screenState", 0, {255}, true},
        {"MenuCursor", 0, {5}, true},
        {"MenuCursor", 0, {uint8_t(-1)}, true},
        {"MenuCursor", 0, {uint8_t(-128)}, true},
        {"OptionsCursor", 0, {3}, true},
        {"OptionsCursor", 0, {uint8_t(-1)}, true},
        {"ScrollY", 0, {uint8_t(-128)}, false},  // a scroll from any row: the next one wraps
        {"ScrollY", 0, {127}, false},
        {"InputMask", 0, le(0x20, 4), true},
        {"InputMask", 0, le(0x80000000u, 4), true},
        {"Player", 0, {0}, true},  // x
        {"Player", 0, {81}, true},
        {"Player", 1, {69}, true},  // y
        {"Player", 2, {3}, true},   // facing
        {"Player", 2, {uint8_t(-1)}, true},
        {"Player", 3, {5}, true},     // weaponLevel
        {"Player", 4, {127}, false},  // lives: any count, each ram one less
        {"Player", 4, {uint8_t(-128)}, false},
        {"Player", 8, le(0x80000000u, 4), false},  // score: a 32-bit sum that wraps
        // The lowest score and a UFO that escapes in the next frames: the penalty wraps to the top.
        {"Player", 8, le(0x80000000u, 4), false, {{"UfoTable", 0, {40, 86, 1}}}},
        {"Player", 12, le(0xFFFFFFFFu, 4), false},
        {"ShotTable", 3 * 8, {100, 10, 0, uint8_t(-5), 1}, true},   // in flight off the display
        {"ShotTable", 3 * 8, {10, 10, 3, uint8_t(-5), 1}, true},    // no volley moves so
        {"ShotTable", 3 * 8, {10, 10, 0, 0, 1}, true},              // nor stands still
        {"ShotTable", 3 * 8, {95, 127, 2, uint8_t(-4), 1}, false},  // below the display: a fast ship's
        {"ShotTable", 3 * 8 + 4, {2}, true},
        {"ShotTable", 3 * 8 + 5, {1}, true},
        {"ShotTable", 24 * 8, {uint8_t(-128), uint8_t(-128), 0, uint8_t(-5), 0}, false},  // retired anywhere
        {"UfoTable", 5 * 4 + 2, {2}, true},
        {"UfoTable", 5 * 4 + 3, {1}, true},
        {"UfoTable", 63 * 4, {127, uint8_t(-128), 1}, false},  // a UFO drifts without bound
        {"liveUfoCount", 0, {255}, false},
        {"level", 0, {4}, true},
        {"level", 0, {0}, true},
        {"level", 0, {255}, false},
        {"gameTicks", 0, le(250, 4), true},
        {"gameTicks", 0, le(0xFFFFFFFF, 4), true},
        {"gameEnded", 0, {1}, true},
        {"GameReady", 0, {2}, true},
        {"BackBuffer", 4000, {4}, true},
        {"BackBuffer", 0, {0x80}, true},
        {"RandomState", 0, le(0, 4), false},
        {"Settings", 0, le(0xFFFFFFFFFFFFFFFFull, 8), false},
        {"Settings", 12, {255, 255, 255, 255}, false},  // options the file can hold
        {"Settings", 12, {0, 0}, false},
    };
    return all;
}

// Where a field lies in a snapshot of this build.
inline std::optional<std::size_t> placeOf(const std::string& field) {
    namespace at = device::snapshot_layout;
    if (field == "display") return at::DisplayAt;
    if (field == "flags") return at::FlagsAt;
    if (field == "period") return at::PeriodAt;
    if (field == "clock") return at::NowAt;  // now, then the timer's due time
    if (field == "held") return at::HeldAt;
    if (field == "paints") return at::PaintsAt;
    if (field == "tickValue") return at::TickValueAt;
    std::size_t place = at::ProgramAt;
    for (uint32_t i = 0; i < ProgramStateCount; ++i) {
        const HostStateField& f = ProgramState[i];
        if (f.kind == HostStateAddress) continue;
        if (field == f.name) return place;
        place += f.bytes;
    }
    return std::nullopt;
}

// The snapshot with the case's bytes in place, sealed again for this build so
// that only the restore's own checks can refuse it.
inline std::vector<uint8_t> craft(const std::vector<uint8_t>& snapshot, const Case& c) {
    std::vector<uint8_t> bytes = snapshot;
    const auto write = [&](const char* field, std::size_t offset, const std::vector<uint8_t>& what) {
        std::memcpy(bytes.data() + *placeOf(field) + offset, what.data(), what.size());
    };
    write(c.field, c.offset, c.bytes);
    for (const Write& w : c.also) write(w.field, w.offset, w.bytes);
    device::sealSnapshot(bytes);
    return bytes;
}

}  // namespace walk
