#include "ports/headless/state_dump.h"

#include "frontend/frontend.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "store/settings.h"

namespace headless {

using Json = nlohmann::ordered_json;

static Json player() {
    return Json{{"x", Player.x},
                {"y", Player.y},
                {"facing", Player.facing},
                {"weaponLevel", Player.weaponLevel},
                {"lives", Player.lives},
                {"score", Player.score},
                {"upgradeBase", Player.upgradeBase}};
}

static Json shots() {
    if (!ShotTable) return nullptr;
    Json table = Json::array();
    for (int i = 0; i < ShotCount; ++i) {
        const Shot& s = ShotTable[i];
        table.push_back({{"x", s.x}, {"y", s.y}, {"dx", s.dx}, {"dy", s.dy}, {"active", s.active}});
    }
    return table;
}

static Json ufos() {
    if (!UfoTable) return nullptr;
    Json table = Json::array();
    for (int i = 0; i < UfoCount; ++i) {
        const Ufo& u = UfoTable[i];
        table.push_back({{"x", u.x}, {"y", u.y}, {"alive", u.alive}});
    }
    return table;
}

static Json settings() {
    return Json{{"hiscores", {Settings.hiscores[0], Settings.hiscores[1], Settings.hiscores[2]}},
                {"ufoCount", Settings.ufoCount},
                {"shipSpeed", Settings.shipSpeed},
                {"reserved", {Settings.reserved[0], Settings.reserved[1]}}};
}

Json systemState() {
    return Json{{"screenState", screenState},
                {"MenuCursor", MenuCursor},
                {"OptionsCursor", OptionsCursor},
                {"ScrollY", ScrollY},
                {"InputMask", InputMask},
                {"Player", player()},
                {"ShotTable", shots()},
                {"UfoTable", ufos()},
                {"liveUfoCount", liveUfoCount},
                {"level", level},
                {"gameTicks", gameTicks},
                {"RandomState", RandomState},
                {"Settings", settings()}};
}

}  // namespace headless
