// The application's state map: every piece of the system's mutable state, so
// that the host can take the whole running system as bytes and put it back
// (snapshots, save states, rewind), as a small console's RAM map would list it.
//
// Each subsystem lists its own state once, in its header, as an X-macro
// NAME_STATE(VALUE, BUFFER, TABLE, ADDRESS):
//   VALUE(type, name, initial, dumped, domain)  a variable; dumped: in the state dump
//   BUFFER(type, name, count, domain)           a fixed array
//   TABLE(type, name, count, domain)            a pointer to a heap block of count
//                                               records, whose contents are state
//   ADDRESS(type, name)                         the process's own, never saved: a
//                                               pointer into host memory set by
//                                               start-up, or what the run owes its
//                                               settings file (zero at start-up)
// domain is what the running system can leave in the variable between two
// events (of a buffer or table: in each element), as a predicate over one
// value. A restore refuses a snapshot holding anything else, so a field
// cannot be listed without saying what it may hold.
// The header turns its list into extern declarations with the STATE_DECLARE_*
// macros below; src/shell/state.cpp defines every variable, the one reset and
// the map from the same lists, so a variable cannot exist without its entry.
#pragma once

#include <cstdint>

enum HostStateKind : uint8_t {
    HostStateBytes = 0,    // the bytes at address
    HostStateTable = 1,    // address holds a pointer to the bytes
    HostStateAddress = 2,  // not saved
};

// One member of an element as the state dump shows it: a number, or (count
// above 0) an array of count numbers, each of `bytes` bytes from offset.
// An element that is a plain number is one member without a name.
// Kept small: the page carries the map too, though it never dumps.
struct HostStateMember {
    const char* name;
    uint8_t offset;
    uint8_t bytes;
    uint8_t count;
    bool isSigned;
};

struct HostStateField {
    const char* name;
    void* address;
    uint32_t bytes;
    HostStateKind kind;
    // What the state dump shows of the field: dumpCount elements (1 for a
    // value marked Dumped, a table's count; 0 for the rest: not shown), each
    // with dumpMemberCount dumpMembers.
    uint8_t dumpMemberCount;
    uint16_t dumpCount;
    // Whether bytes (the field as a snapshot holds it, not aligned) lie in
    // the field's domain; null for an address.
    bool (*reachable)(const uint8_t* bytes);
    const HostStateMember* dumpMembers;
};

extern const HostStateField ProgramState[];
extern const uint32_t ProgramStateCount;

constexpr bool Dumped = true, NotDumped = false;

// Domains for the lists. Parenthesise one with a comma in a list entry.
constexpr auto AnyValue = [](const auto&) { return true; };
template <auto Low, auto High>
constexpr auto Within = [](const auto& v) { return v >= Low && v <= High; };
template <auto Limit>
constexpr auto LessThan = [](const auto& v) { return v < Limit; };

#define STATE_DECLARE_VALUE(type, name, initial, dumped, domain) extern type name;
#define STATE_DECLARE_BUFFER(type, name, count, domain) extern type name[count];
#define STATE_DECLARE_TABLE(type, name, count, domain) extern type* name;
#define STATE_DECLARE_ADDRESS(type, name) extern type name;
#define STATE_DECLARE(LIST) \
    LIST(STATE_DECLARE_VALUE, STATE_DECLARE_BUFFER, STATE_DECLARE_TABLE, STATE_DECLARE_ADDRESS)
// For lists that leave out a kind.
#define STATE_SKIP(...)
