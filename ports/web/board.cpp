// The module's side of a board run: the build the board must be playing, a
// fresh game from the board's settings record and the ticket's seed, and the
// moment its game is over. The page's script does the rest (board.js).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "ports/common/build_name.h"
#include "states.h"

namespace {

// The board run's own settings file: the player's hiscores are not the board's.
const std::string BoardSettings = "/board";

}  // namespace

extern "C" {

// The transfer buffer (web.cpp).
uint8_t* web_transfer_data();
uint32_t web_transfer_size();

// This build's name, as the board names its own (GET /health, tickets).
EMSCRIPTEN_KEEPALIVE const char* web_build() { return web::text(ports::buildName()); }

// Boots a board run: the transfer bytes are the settings record the ticket
// names, seed its seed. Returns "" or why not.
EMSCRIPTEN_KEEPALIVE const char* web_board_boot(uint32_t seed) {
    ports::SettingsImage record{};
    if (web_transfer_size() != record.size()) return web::text("not a settings record");
    const uint8_t* bytes = web_transfer_data();
    std::copy(bytes, bytes + record.size(), record.begin());
    return web::text(web::bootFrom(BoardSettings, record, seed));
}

// Whether the game-over screen shows: a board run ends there.
EMSCRIPTEN_KEEPALIVE int32_t web_on_game_over() {
    device::Device* device = web::handheld();
    return device && device->onGameOver();
}

}  // extern "C"
