// The one definition of every state variable, the reset and the state map,
// all generated from the subsystems' lists.
#include "shell/state.h"

#include <type_traits>

// Expands one list, SYSTEM_STATE, three times with different macros: once into definitions, once
// into the assignments of resetSystemState, and once into the rows of ProgramState. Each row pairs
// a variable's address and size with a check of its domain and a description of its members for
// the state dump. The checks are instances of allReachable, and the descriptions come from the
// DumpedMembers arrays, chosen by the variable's type. Since the rows and the definitions share
// one list, they keep the same order.
#define STATE_DEFINE_VALUE(type, name, initial, dumped, domain) type name = initial;
#define STATE_DEFINE_BUFFER(type, name, count, domain) type name[count] = {};
#define STATE_DEFINE_TABLE(type, name, count, domain) type* name = nullptr;
#define STATE_DEFINE_ADDRESS(type, name) type name{};
SYSTEM_STATE(STATE_DEFINE_VALUE, STATE_DEFINE_BUFFER, STATE_DEFINE_TABLE, STATE_DEFINE_ADDRESS)

void resetSystemState() {
#define STATE_RESET_VALUE(type, name, initial, dumped, domain) name = initial;
// The name is a real array here, not a pointer, so sizeof covers all its elements.
#define STATE_RESET_BUFFER(type, name, count, domain) hostMemset(name, 0, sizeof name);
// Drops the pointer without freeing the block, so a block still in use must be freed before a
// reset, as shutDown does for ShotTable and UfoTable.
#define STATE_RESET_TABLE(type, name, count, domain) name = nullptr;
#define STATE_RESET_ADDRESS(type, name) name = {};
    SYSTEM_STATE(STATE_RESET_VALUE, STATE_RESET_BUFFER, STATE_RESET_TABLE, STATE_RESET_ADDRESS)
}

// Every element in the domain; no early exit, so a buffer's test is a few vector
// steps. The copy of each (unaligned) element is the compiler's own, not a host
// call: a restore checks some 9,000 elements, as often as every frame.
template <typename T, uint32_t Count, typename Domain>
static bool allReachable(const uint8_t* bytes, const Domain& domain) {
    uint32_t outside = 0;
    for (uint32_t i = 0; i < Count; ++i) {
        T value;
        __builtin_memcpy(&value, bytes + i * sizeof(T), sizeof(T));
        // Counts the misfits: with LessThan<3>, the elements 0, 2, 5 leave outside at 1, and the
        // field is refused.
        outside += domain(value) ? 0 : 1;
    }
    return outside == 0;
}

// What the state dump shows of an element: a number, or the members of a record
// listed here, under their own names (padding left out).
template <typename Member, std::size_t Offset>
constexpr HostStateMember dumpedMember(const char* name) {
    using Element = std::remove_extent_t<Member>;
    // Offset and extent are narrowed to uint8_t below; a larger value would wrap without notice.
    static_assert(Offset < 256 && std::extent_v<Member> < 256);
    return {name, uint8_t(Offset), uint8_t(sizeof(Element)), uint8_t(std::extent_v<Member>), std::is_signed_v<Element>};
}
// decltype keeps an array member's extent, so hiscores becomes offset 0, 4 bytes, count 3,
// unsigned, while shipSpeed becomes offset 13, 1 byte, count 0.
#define STATE_MEMBER(record, member) dumpedMember<decltype(record::member), offsetof(record, member)>(#member)
template <typename T>
constexpr HostStateMember DumpedMembers[] = {dumpedMember<T, 0>(nullptr)};
// These specialisations must stand before ProgramState, whose rows would otherwise instantiate the
// general template first.
template <>
constexpr HostStateMember DumpedMembers<PlayerRecord>[] = {
    STATE_MEMBER(PlayerRecord, x),           STATE_MEMBER(PlayerRecord, y),     STATE_MEMBER(PlayerRecord, facing),
    STATE_MEMBER(PlayerRecord, weaponLevel), STATE_MEMBER(PlayerRecord, lives), STATE_MEMBER(PlayerRecord, score),
    STATE_MEMBER(PlayerRecord, upgradeBase)};
template <>
constexpr HostStateMember DumpedMembers<Shot>[] = {STATE_MEMBER(Shot, x), STATE_MEMBER(Shot, y), STATE_MEMBER(Shot, dx),
                                                   STATE_MEMBER(Shot, dy), STATE_MEMBER(Shot, active)};
template <>
constexpr HostStateMember DumpedMembers<Ufo>[] = {STATE_MEMBER(Ufo, x), STATE_MEMBER(Ufo, y), STATE_MEMBER(Ufo, alive)};
template <>
constexpr HostStateMember DumpedMembers<SettingsRecord>[] = {
    STATE_MEMBER(SettingsRecord, hiscores), STATE_MEMBER(SettingsRecord, ufoCount),
    STATE_MEMBER(SettingsRecord, shipSpeed), STATE_MEMBER(SettingsRecord, reserved)};
template <typename T>
constexpr uint8_t DumpedMemberCount = uint8_t(sizeof DumpedMembers<T> / sizeof(HostStateMember));

// The lambda captures nothing, which lets it convert to the plain function pointer that reachable
// holds.
#define STATE_FIELD_VALUE(type, name, initial, dumped, domain)                  \
    {#name,                                                                     \
     &name,                                                                     \
     uint32_t(sizeof(type)),                                                    \
     HostStateBytes,                                                            \
     DumpedMemberCount<type>,                                                   \
     uint16_t(dumped ? 1 : 0),                                                  \
     [](const uint8_t* bytes) { return allReachable<type, 1>(bytes, domain); }, \
     DumpedMembers<type>},
#define STATE_FIELD_BUFFER(type, name, count, domain)                               \
    {#name,                                                                         \
     name,                                                                          \
     uint32_t(sizeof name),                                                         \
     HostStateBytes,                                                                \
     0,                                                                             \
     0,                                                                             \
     [](const uint8_t* bytes) { return allReachable<type, count>(bytes, domain); }, \
     nullptr},
// Stores the address of the pointer, not of the block, so the row stays right when the block is
// allocated after this array is built.
#define STATE_FIELD_TABLE(type, name, count, domain)                                \
    {#name,                                                                         \
     &name,                                                                         \
     uint32_t(sizeof(type) * (count)),                                              \
     HostStateTable,                                                                \
     DumpedMemberCount<type>,                                                       \
     uint16_t(count),                                                               \
     [](const uint8_t* bytes) { return allReachable<type, count>(bytes, domain); }, \
     DumpedMembers<type>},
// With 0 bytes and a null reachable, a reader of the map must look at kind before calling the
// check.
#define STATE_FIELD_ADDRESS(type, name) {#name, &name, 0, HostStateAddress, 0, 0, nullptr, nullptr},
const HostStateField ProgramState[] = {
    SYSTEM_STATE(STATE_FIELD_VALUE, STATE_FIELD_BUFFER, STATE_FIELD_TABLE, STATE_FIELD_ADDRESS)};
// Counts the address rows too, though they are not saved.
const uint32_t ProgramStateCount = sizeof ProgramState / sizeof ProgramState[0];
