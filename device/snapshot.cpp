// Snapshots of the running system: the device's own state, then the program's
// state map in order, then a checksum. Every multi-byte value of the device is
// written little-endian; the program's fields are its memory, which is
// little-endian on every target the system builds for (the settings record
// relies on the same), and hold no addresses.
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "device/bytes.h"
#include "device/internals.h"
#include "device/misuse.h"
#include "device/snapshot_layout.h"

static_assert(std::endian::native == std::endian::little);

namespace device {

namespace {

constexpr uint8_t Magic[4] = {'M', 'V', 'Q', 'S'};
constexpr uint16_t FormatVersion = 1;

using namespace snapshot_layout;
constexpr std::size_t ChecksumBytes = 8;

constexpr uint32_t TimerArmed = 1, TimerReleased = 2, PaintPending = 4;

class Writer {
public:
    explicit Writer(uint8_t* at) : at_(at) {}
    void bytes(const void* from, std::size_t n) {
        std::memcpy(at_, from, n);
        at_ += n;
    }
    template <typename T>
    void number(T v) {
        putLittle(at_, v);
        at_ += sizeof(T);
    }
    uint8_t* at() const { return at_; }

private:
    uint8_t* at_;
};

class Reader {
public:
    explicit Reader(const uint8_t* at) : at_(at) {}
    void bytes(void* to, std::size_t n) {
        std::memcpy(to, at_, n);
        at_ += n;
    }
    template <typename T>
    T number() {
        const T v = getLittle<T>(at_);
        at_ += sizeof(T);
        return v;
    }
    const uint8_t* at() const { return at_; }

private:
    const uint8_t* at_;
};

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A checksum that keeps a snapshot near the cost of a copy: Fletcher sums of
// 8-byte words in eight independent lanes, which the compiler turns into
// vector adds. Any changed byte, and any two words swapped, change it.
uint64_t checksum(const uint8_t* p, std::size_t n) {
    constexpr int Lanes = 8;
    uint64_t sums[Lanes] = {}, sumsOfSums[Lanes] = {};
    std::size_t i = 0;
    for (; i + 8 * Lanes <= n; i += 8 * Lanes)
        for (int k = 0; k < Lanes; ++k) {
            sums[k] += load64(p + i + 8 * k);
            sumsOfSums[k] += sums[k];
        }
    uint64_t h = n;
    for (int k = 0; k < Lanes; ++k) h = (h ^ sums[k]) * 0x100000001B3u ^ sumsOfSums[k] * 0x9E3779B185EBCA87u;
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3u;
    return h ^ (h >> 29);
}

// Names, sizes and kinds of the state map, so that another build's snapshot is
// told apart even when its size happens to match.
uint32_t layoutOf(std::span<const HostStateField> map) {
    uint32_t h = fnv1a32({});
    for (const HostStateField& f : map) {
        h = fnv1a32({reinterpret_cast<const uint8_t*>(f.name), std::strlen(f.name)}, h);
        uint8_t tail[5];
        putLittle(tail, f.bytes);
        tail[4] = f.kind;
        h = fnv1a32(tail, h);
    }
    return h;
}

std::size_t programBytes(std::span<const HostStateField> map) {
    std::size_t n = 0;
    for (const HostStateField& f : map)
        if (f.kind != HostStateAddress) n += f.bytes;
    return n;
}

// Where a saved field lives in the running system; null for a table not
// allocated.
void* fieldMemory(const HostStateField& f) {
    return f.kind == HostStateTable ? *static_cast<void**>(f.address) : f.address;
}

// The device's part of a snapshot, read before anything is written.
struct Saved {
    uint64_t now = 0, timerDue = 0;
    uint32_t timerPeriod = 0, tickValue = 0;
    uint64_t paints = 0;
    uint32_t flags = 0;
    std::array<uint64_t, 2> held{};
};

// Why the device's part is not one that the running system s could be in, or
// "". Between events a running system's timer is armed with the period it
// chose at start, due within one period, and no paint waits; the clock is
// below MaximumClock, where it starts again. So the first advance after a
// restore fires at most one tick per period of time it is given.
std::string unreachable(const Saved& saved, const Device::Internals& s) {
    if (saved.flags != TimerArmed) return "its timer is not running";
    if (saved.timerPeriod != s.timerPeriod || saved.timerPeriod == 0) return "its timer's period";
    if (saved.now >= MaximumClock) return "its clock";
    if (saved.timerDue < saved.now || saved.timerDue - saved.now > saved.timerPeriod) return "its timer's due time";
    return {};
}

}  // namespace

uint64_t snapshotClock(std::span<const uint8_t> bytes) {
    return bytes.size() >= NowAt + 8 ? Reader(bytes.data() + NowAt).number<uint64_t>() : 0;
}

void measureStateMap(Device::Internals& s) {
    s.stateLayout = layoutOf(s.program.stateMap);
    s.snapshotBytes = HeadBytes + DeviceBytes + programBytes(s.program.stateMap) + ChecksumBytes;
}

std::size_t Device::snapshotBytes() const {
    return internals_->snapshotBytes
               ? internals_->snapshotBytes
               : HeadBytes + DeviceBytes + programBytes(internals_->program.stateMap) + ChecksumBytes;
}

// The head of a snapshot of the program whose state map has this layout, size bytes in all.
static void writeHead(Writer& w, const Program& program, uint32_t layout, std::size_t size) {
    w.bytes(Magic, 4);
    w.number(FormatVersion);
    w.number(uint16_t(HeadBytes));
    w.bytes(program.header, ProgramHeaderBytes);
    w.number(layout);
    w.number(uint32_t(size - HeadBytes));
}

void Device::saveSnapshot(std::span<uint8_t> out) const {
    const Internals& s = *internals_;
    if (!s.view) misuse<std::logic_error>("device: no running system to take a snapshot of");
    if (out.size() != snapshotBytes()) misuse<std::logic_error>("device: a snapshot needs snapshotBytes() bytes");
    Writer w(out.data());
    writeHead(w, s.program, s.stateLayout, out.size());
    w.number(uint64_t(s.now));
    w.number(uint64_t(s.timerDue));
    w.number(s.timerPeriod);
    w.number(s.tickValue);
    w.number(uint64_t(s.paints));
    w.number(uint32_t((s.timerArmed ? TimerArmed : 0) | (s.timerReleased ? TimerReleased : 0) |
                      (s.paintPending ? PaintPending : 0)));
    w.number(s.held[0]);
    w.number(s.held[1]);
    w.bytes(s.display.data(), DisplayBytes);
    for (const HostStateField& f : s.program.stateMap) {
        if (f.kind == HostStateAddress) continue;
        const void* memory = fieldMemory(f);
        if (!memory) misuse<std::logic_error>("device: the system's ", f.name, " is not allocated");
        w.bytes(memory, f.bytes);
    }
    w.number(checksum(out.data(), out.size() - ChecksumBytes));
}

void sealSnapshot(std::span<uint8_t> bytes, const Program& program) {
    const std::size_t size = HeadBytes + DeviceBytes + programBytes(program.stateMap) + ChecksumBytes;
    if (bytes.size() != size) misuse<std::logic_error>("device: not the size of a snapshot of the program");
    Writer w(bytes.data());
    writeHead(w, program, layoutOf(program.stateMap), bytes.size());
    Writer(bytes.data() + bytes.size() - ChecksumBytes).number(checksum(bytes.data(), bytes.size() - ChecksumBytes));
}

std::vector<uint8_t> Device::snapshot() const {
    std::vector<uint8_t> bytes(snapshotBytes());
    saveSnapshot(bytes);
    return bytes;
}

std::string Device::restoreSnapshot(std::span<const uint8_t> bytes) {
    Internals& s = *internals_;
    // Everything is checked before anything is written.
    if (!s.view) return "no game is running to restore the snapshot into";
    if (bytes.size() < HeadBytes + ChecksumBytes || std::memcmp(bytes.data(), Magic, 4) != 0) return "not a snapshot";
    Reader r(bytes.data() + 4);
    if (const uint16_t version = r.number<uint16_t>(); version != FormatVersion)
        return "a snapshot of format version " + std::to_string(version) + "; this build reads version " +
               std::to_string(FormatVersion);
    if (r.number<uint16_t>() != HeadBytes) return "a damaged snapshot (its head)";
    uint8_t header[ProgramHeaderBytes];
    r.bytes(header, ProgramHeaderBytes);
    if (std::memcmp(header, s.program.header, ProgramHeaderBytes) != 0) return "a snapshot of another program";
    if (r.number<uint32_t>() != s.stateLayout) return "a snapshot of another build of the game";
    if (r.number<uint32_t>() != bytes.size() - HeadBytes || bytes.size() != snapshotBytes())
        return "a snapshot of the wrong size: " + std::to_string(bytes.size()) + " bytes instead of " +
               std::to_string(snapshotBytes());
    Reader tail(bytes.data() + bytes.size() - ChecksumBytes);
    if (tail.number<uint64_t>() != checksum(bytes.data(), bytes.size() - ChecksumBytes))
        return "a damaged snapshot (its checksum does not match)";
    for (const HostStateField& f : s.program.stateMap)
        if (f.kind == HostStateTable && !fieldMemory(f)) return "the running game has no " + std::string(f.name);

    // The checksum only tells damage from chance; anyone can recompute it. So
    // every value must be one that a running system leaves between events.
    Saved saved;
    saved.now = r.number<uint64_t>();
    saved.timerDue = r.number<uint64_t>();
    saved.timerPeriod = r.number<uint32_t>();
    saved.tickValue = r.number<uint32_t>();
    saved.paints = r.number<uint64_t>();
    saved.flags = r.number<uint32_t>();
    saved.held[0] = r.number<uint64_t>();
    saved.held[1] = r.number<uint64_t>();
    const uint8_t* display = r.at();
    if (std::string problem = unreachable(saved, s); !problem.empty()) return "a state the game cannot reach (" + problem + ")";
    uint8_t ink = 0;
    for (std::size_t i = 0; i < DisplayBytes; ++i) ink |= display[i];
    if (ink > 3) return "a state the game cannot reach (its display)";
    for (const uint8_t* at = display + DisplayBytes; const HostStateField& f : s.program.stateMap) {
        if (f.kind == HostStateAddress) continue;
        if (!f.reachable || !f.reachable(at)) return "a state the game cannot reach (" + std::string(f.name) + ")";
        at += f.bytes;
    }

    s.now = saved.now;
    s.timerDue = saved.timerDue;
    s.timerPeriod = saved.timerPeriod;
    s.tickValue = saved.tickValue;
    s.paints = saved.paints;
    s.timerArmed = saved.flags & TimerArmed;
    s.timerReleased = saved.flags & TimerReleased;
    s.paintPending = saved.flags & PaintPending;
    s.held = saved.held;
    r.bytes(s.display.data(), DisplayBytes);
    for (const HostStateField& f : s.program.stateMap)
        if (f.kind != HostStateAddress) r.bytes(fieldMemory(f), f.bytes);
    return {};
}

}  // namespace device
