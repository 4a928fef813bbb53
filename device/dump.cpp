// The state dump's walk: the program's state map says which fields it shows
// and how each element's bytes read as numbers.
#include <algorithm>
#include <cstring>

#include "device/internals.h"

namespace device {

// The bytes land in the low end of a zeroed word, so a short unsigned value needs nothing more. A
// signed one has its top bit copied upward: the single byte 0xFE has bit 7 set, bits 8 to 63 are
// filled, and it reads as -2. A full 64-bit value skips this, as a shift by 64 is undefined.
static int64_t readNumber(const uint8_t* at, const HostStateMember& m) {
    uint64_t bits = 0;
    std::memcpy(&bits, at, std::min<std::size_t>(m.bytes, sizeof bits));  // little-endian, as the handheld
    const unsigned width = 8u * m.bytes;
    if (m.isSigned && width < 64 && (bits >> (width - 1)) & 1) bits |= ~uint64_t(0) << width;
    return int64_t(bits);
}

// A count of 0 means a lone number; a count of 1 still gives a list, of one entry.
static void visitMember(StateVisitor& v, std::string_view name, const uint8_t* element, const HostStateMember& m) {
    const uint8_t* at = element + m.offset;
    if (m.count == 0) return v.number(name, readNumber(at, m));
    v.beginList(name);
    for (unsigned i = 0; i < m.count; ++i) v.number({}, readNumber(at + i * m.bytes, m));
    v.endList();
}

// A single nameless member is the element itself, so it is shown without a record around it.
static void visitElement(StateVisitor& v, std::string_view name, const uint8_t* element, const HostStateField& f) {
    if (f.dumpMemberCount == 1 && !f.dumpMembers[0].name) return visitMember(v, name, element, f.dumpMembers[0]);
    v.beginRecord(name);
    for (uint32_t i = 0; i < f.dumpMemberCount; ++i) visitMember(v, f.dumpMembers[i].name, element, f.dumpMembers[i]);
    v.endRecord();
}

void Device::visitState(StateVisitor& visitor) const {
    for (const HostStateField& f : internals_->program.stateMap) {
        if (f.dumpCount == 0 || !f.dumpMembers || f.dumpMemberCount == 0 || f.kind == HostStateAddress) continue;
        const uint8_t* bytes = static_cast<const uint8_t*>(f.address);
        if (f.kind == HostStateTable) {
            // A table field's address holds a pointer to the table, which is null until the table
            // is allocated.
            bytes = *static_cast<const uint8_t* const*>(f.address);
            if (!bytes) {
                visitor.absent(f.name);
                continue;
            }
        }
        if (f.kind == HostStateBytes && f.dumpCount == 1) {
            visitElement(visitor, f.name, bytes, f);
            continue;
        }
        // Elements are evenly spaced: 40 bytes in 10 elements puts them 4 bytes apart.
        const uint32_t elementBytes = f.bytes / f.dumpCount;
        visitor.beginList(f.name);
        for (uint32_t i = 0; i < f.dumpCount; ++i) visitElement(visitor, {}, bytes + i * elementBytes, f);
        visitor.endList();
    }
}

}  // namespace device
