// The system's whole mutable state: every subsystem's list, in one order. The
// state map, the one reset, the state dump and the tests all read this.
#pragma once

#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "shell/shell.h"
#include "store/settings.h"

#define SYSTEM_STATE(VALUE, BUFFER, TABLE, ADDRESS) \
    FRONTEND_STATE(VALUE, BUFFER, TABLE, ADDRESS)   \
    GAME_STATE(VALUE, BUFFER, TABLE, ADDRESS)       \
    GRAPHICS_STATE(VALUE, BUFFER, TABLE, ADDRESS)   \
    STORE_STATE(VALUE, BUFFER, TABLE, ADDRESS)      \
    SHELL_STATE(VALUE, BUFFER, TABLE, ADDRESS)

// Every variable back to its declared initial value, every buffer to zero and
// every table and address to null: the state of a process that has not booted.
// Start-up begins with it, so a second boot in one process is the first again.
void resetSystemState();
