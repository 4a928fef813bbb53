// The one definition of every state variable, the reset and the state map,
// all generated from the subsystems' lists.
#include "shell/state.h"

#define STATE_DEFINE_VALUE(type, name, initial, dumped) type name = initial;
#define STATE_DEFINE_BUFFER(type, name, count) type name[count] = {};
#define STATE_DEFINE_TABLE(type, name, count) type* name = nullptr;
#define STATE_DEFINE_ADDRESS(type, name) type name = nullptr;
SYSTEM_STATE(STATE_DEFINE_VALUE, STATE_DEFINE_BUFFER, STATE_DEFINE_TABLE, STATE_DEFINE_ADDRESS)

void resetSystemState() {
#define STATE_RESET_VALUE(type, name, initial, dumped) name = initial;
#define STATE_RESET_BUFFER(type, name, count) hostMemset(name, 0, sizeof name);
#define STATE_RESET_TABLE(type, name, count) name = nullptr;
#define STATE_RESET_ADDRESS(type, name) name = nullptr;
    SYSTEM_STATE(STATE_RESET_VALUE, STATE_RESET_BUFFER, STATE_RESET_TABLE, STATE_RESET_ADDRESS)
}

#define STATE_FIELD_VALUE(type, name, initial, dumped) {#name, &name, uint32_t(sizeof(type)), HostStateBytes},
#define STATE_FIELD_BUFFER(type, name, count) {#name, name, uint32_t(sizeof name), HostStateBytes},
#define STATE_FIELD_TABLE(type, name, count) {#name, &name, uint32_t(sizeof(type) * (count)), HostStateTable},
#define STATE_FIELD_ADDRESS(type, name) {#name, &name, 0, HostStateAddress},
const HostStateField ProgramState[] = {
    SYSTEM_STATE(STATE_FIELD_VALUE, STATE_FIELD_BUFFER, STATE_FIELD_TABLE, STATE_FIELD_ADDRESS)};
const uint32_t ProgramStateCount = sizeof ProgramState / sizeof ProgramState[0];
