// The browser port's side of the wasm module: a device driven from the page's
// script through a handful of plain C exports. The page owns the clock, the
// keys and the browser's storage; this file owns the device, the run's replay
// and the colour frame. Bytes pass through one transfer buffer: the page asks
// for room, then takes a fresh view of the memory (a call may have grown it).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "memfs.h"
#include "ports/common/board_rules.h"
#include "ports/common/held_keys.h"
#include "ports/common/icon.h"
#include "ports/common/lcd.h"
#include "ports/common/notice.h"
#include "ports/common/pacing.h"
#include "ports/common/palette.h"
#include "ports/common/replay.h"
#include "ports/common/travel.h"
#include "states.h"

namespace {

// The player's settings file; a replay being watched gets a file of its own,
// so that watching never touches the player's hiscores.
const std::string PlayerSettings = "/settings";
const std::string WatchSettings = "/watch";
// Where a stored file is tried before the game sees it.
const std::string CheckSettings = "/check";

std::unique_ptr<device::Device> Handheld;
// The player's file is shared by every tab of the site: the game stores to it
// only inside the page's transaction (web_settings_merge), which reads the
// stored file first; any other store it begins waits for that (Wanted).
bool OnPlayerFile = false, StoreOpen = false, Wanted = false;
struct : device::StoreLock {
    bool acquire(const char*, std::string&) override {
        Wanted |= !StoreOpen;
        return StoreOpen;
    }
    void release() override {}
} PageLock;
// The run on the time-travel layer every port shares: the clock, rewind,
// states, slow motion, the held keys and the run's replay. Gone before its device.
std::unique_ptr<ports::Travel> Run;
// The next boot's: false for a board run, which refuses the aids.
bool Aids = true;
// Frames shown so far (paints, and the frames rewind and loads jump to): the
// page redraws its canvas only when this changes.
struct Page : ports::RunObserver {
    uint32_t shown = 0;
    void frame(uint64_t, device::Display, bool) override { ++shown; }
} Shown;
std::vector<uint8_t> Transfer;
std::string Text;
std::array<uint8_t, ports::RgbaFrameBytes> Frame;

// The last 30 seconds of ticks, every one of them (each older snapshot is
// kept as its difference from the next, some 2 KB in play).
ports::TravelSettings pageTravel() {
    ports::TravelSettings settings;
    settings.rewindBudget = 4u << 20;
    settings.rewindDepth = 1000;
    settings.aids = Aids;
    return settings;
}

// A watched replay has the keys; the player's own come back with a new boot.
void boot(const std::string& settingsPath, uint32_t seed, std::optional<ports::Replay> watched = std::nullopt) {
    Run.reset();
    Handheld.reset();
    // What the game finds at start-up, read by a scratch device before the real one exists.
    ports::Replay start{seed, ports::startingSettings(settingsPath), {}, 0};
    device::Options options;
    options.settingsPath = settingsPath;
    options.tickSeed = seed;
    OnPlayerFile = settingsPath == PlayerSettings;
    Wanted = false;
    if (OnPlayerFile) options.storeLock = &PageLock;
    Handheld = std::make_unique<device::Device>(options);
    Run = std::make_unique<ports::Travel>(*Handheld, pageTravel());
    Run->observe(&Shown);
    Handheld->boot();
    // The page records every run it plays; a loaded state ends that (the run is then no longer one replay).
    if (watched) Run->play(std::move(*watched));
    else Run->record(std::move(start), ports::OnLoad::EndRecording);
    Run->start(0);
    Run->setStill(true);
}

}  // namespace

ports::Travel* web::travel() { return Run.get(); }

device::Device* web::handheld() { return Handheld.get(); }

// A fresh game on a settings file of its own holding only this record, as a
// board run starts; "" or why not.
std::string web::bootFrom(const std::string& settingsPath, const ports::SettingsImage& record, uint32_t seed) {
    Run.reset();
    Handheld.reset();
    memfs::remove(settingsPath);
    if (const auto problems = device::writeSettingsRecord(settingsPath, record); !problems.empty()) return problems.front();
    boot(settingsPath, seed);
    return {};
}

const char* web::text(std::string value) {
    Text = std::move(value);
    return Text.c_str();
}

using web::text;

extern "C" {

// Room for size bytes from the page; the pointer stays good until the next call.
EMSCRIPTEN_KEEPALIVE uint8_t* web_transfer(uint32_t size) {
    Transfer.assign(size, 0);
    return Transfer.data();
}
EMSCRIPTEN_KEEPALIVE uint8_t* web_transfer_data() { return Transfer.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t web_transfer_size() { return uint32_t(Transfer.size()); }
// The length of the last text returned.
EMSCRIPTEN_KEEPALIVE uint32_t web_text_length() { return uint32_t(Text.size()); }

// Before boot: the transfer bytes become the player's settings file (none
// when empty) when they are a settings file the game reads a record from;
// nothing else is handed to it. Returns whether they became it.
EMSCRIPTEN_KEEPALIVE int32_t web_settings_put() {
    Run.reset();
    Handheld.reset();
    memfs::write(CheckSettings, Transfer);
    const bool readable = Transfer.empty() || ports::startingSettings(CheckSettings).has_value();
    memfs::remove(CheckSettings);
    if (Transfer.empty())
        memfs::remove(PlayerSettings);
    else if (readable)
        memfs::write(PlayerSettings, Transfer);
    return readable;
}

// Whether the running game's settings record holds a hiscore (the scores come
// before the options; an empty table is all zeros).
EMSCRIPTEN_KEEPALIVE int32_t web_has_hiscore() {
    if (!Handheld) return 0;
    const ports::SettingsImage record = Handheld->settingsInPlay();
    return std::any_of(record.begin(), record.begin() + board::UfoCountAt, [](uint8_t b) { return b != 0; });
}

// Whether the game has begun a store of the player's file: the page then
// begins its transaction (web_settings_merge). Asked after each call that runs the game.
EMSCRIPTEN_KEEPALIVE int32_t web_settings_wanted() { return Wanted; }

// Inside the page's transaction: the transfer bytes (the stored file; none:
// the module's copy stays) become the player's file, the game stores into it
// what it owes, and the file it leaves is in the transfer bytes. Returns
// whether that differs from what was stored. Bytes that hold no record get a
// store of the game's own behind them, as any file the game finds.
EMSCRIPTEN_KEEPALIVE int32_t web_settings_merge() {
    if (!Handheld || !OnPlayerFile) return 0;
    if (!Transfer.empty()) memfs::write(PlayerSettings, Transfer);
    // The game writes only what differs from the file.
    const uint64_t saves = Handheld->fileSaves();
    StoreOpen = true;
    Handheld->storeSettings();
    StoreOpen = Wanted = false;
    Transfer = memfs::read(PlayerSettings).value_or(std::vector<uint8_t>{});
    return Handheld->fileSaves() != saves;
}

EMSCRIPTEN_KEEPALIVE void web_boot(uint32_t seed) { boot(PlayerSettings, seed); }

// Whether the next boot allows rewind, states, slow motion and frame advance
// (0: a board run, which refuses them with a notice).
EMSCRIPTEN_KEEPALIVE void web_allow_aids(int32_t allow) { Aids = allow != 0; }

// Boots the replay in the transfer bytes to be watched; returns "" or what is wrong with it.
EMSCRIPTEN_KEEPALIVE const char* web_watch() {
    ports::Replay replay;
    const std::string_view source(reinterpret_cast<const char*>(Transfer.data()), Transfer.size());
    if (source.size() > ports::MaxInputBytes) return text("it is larger than " + std::to_string(ports::MaxInputBytes) + " bytes");
    if (auto problem = ports::parseReplay(source, "replay", replay)) return text(*problem);
    Run.reset();
    Handheld.reset();
    // The settings file the recorded run found, written by the game's own
    // store; in memory no scratch folder is needed to put it in place whole.
    memfs::remove(WatchSettings);
    if (replay.settings)
        if (const auto problems = device::writeSettingsRecord(WatchSettings, *replay.settings); !problems.empty())
            return text("cannot write its settings: " + problems.front());
    boot(WatchSettings, replay.seed, std::move(replay));
    return text("");
}

// The most bytes a replay may have, as in every port.
EMSCRIPTEN_KEEPALIVE uint32_t web_input_limit() { return uint32_t(ports::MaxInputBytes); }

// 1 while a replay plays, 2 once it has played to its end, 3 when the player
// has then pressed a key for their own game (web_boot gives it), 0 without one.
EMSCRIPTEN_KEEPALIVE int32_t web_watching() {
    if (!Run || !Run->playing()) return 0;
    if (!Run->replayOver()) return 1;
    return Run->pressedAfterReplay() ? 3 : 2;
}

// The run so far as a replay file (the rewound ticks cut), in the text
// returned; "" once a state was loaded.
EMSCRIPTEN_KEEPALIVE const char* web_replay() {
    const ports::Replay* replay = Run ? Run->recording() : nullptr;
    return text(replay ? ports::formatReplay(*replay) : std::string());
}

// The handheld's key codes the page names: cursor up, cursor down, back, select, the digits.
EMSCRIPTEN_KEEPALIVE const uint16_t* web_key_names() {
    static const uint16_t Names[] = {KeyCursorUp, KeyCursorDown, KeyBack, KeySelect, KeyDigitFirst, KeyDigitFire, KeyDigitLast};
    return Names;
}

// The page's controls, by source: group 0 the keyboard, 1 the fingers on the
// keypad, 2 and on the gamepads.
EMSCRIPTEN_KEEPALIVE void web_press(uint32_t group, uint32_t part, uint32_t code, int32_t repeat) {
    if (Run) Run->keys().press(ports::HeldKeys::source(group, part), uint16_t(code), repeat != 0);
}
EMSCRIPTEN_KEEPALIVE void web_release(uint32_t group, uint32_t part) {
    if (Run) Run->keys().release(ports::HeldKeys::source(group, part));
}
EMSCRIPTEN_KEEPALIVE void web_release_group(uint32_t group) {
    if (Run) Run->keys().releaseGroup(group);
}
EMSCRIPTEN_KEEPALIVE void web_release_all() {
    if (Run) Run->keys().releaseAll();
}

// A gamepad with the standard mapping as read this tick: its pressed buttons
// as bits, its left stick (-1..1, y grows downwards). The desktop's buttons:
// the D-pad and the stick steer, south fires, start selects, east and back go back.
EMSCRIPTEN_KEEPALIVE void web_gamepad(uint32_t group, uint32_t buttons, float x, float y) {
    if (!Run) return;
    ports::HeldKeys& keys = Run->keys();
    enum { South = 0, East = 1, BackButton = 8, Start = 9, Up = 12, Down = 13, Left = 14, Right = 15 };
    enum { DpadPart = 100, StickPart = 101 };
    static constexpr std::pair<int, uint16_t> Buttons[] = {{South, KeyDigitFire}, {East, KeyBack}, {BackButton, KeyBack}, {Start, KeySelect}};
    const auto down = [buttons](int button) { return (buttons >> button & 1) != 0; };
    for (const auto& [button, code] : Buttons) {
        const uint64_t source = ports::HeldKeys::source(group, uint32_t(button));
        if (down(button)) keys.press(source, code); else keys.release(source);
    }
    keys.set(ports::HeldKeys::source(group, DpadPart), ports::directionCode(down(Up), down(Down), down(Left), down(Right)));
    const auto axis = [](float v) { return int(std::clamp(v, -1.0f, 1.0f) * 32767.0f); };
    keys.set(ports::HeldKeys::source(group, StickPart), ports::stickCode(axis(x), axis(y)));
}

// One key event straight to the game, for tests that play a recorded run.
EMSCRIPTEN_KEEPALIVE int32_t web_key(uint32_t kind, uint32_t code) { return Run && Run->key(uint16_t(kind), uint16_t(code)); }

// The page's clock (performance.now() in milliseconds) against the game's, by
// the layer's pacing: the game milliseconds due now, with fast-forward and slow
// motion (0 while paused; rewinding steps back instead). web_advance runs them.
EMSCRIPTEN_KEEPALIVE uint32_t web_pace(double hostNowMs) { return Run ? Run->due(int64_t(hostNowMs * 1000)) : 0; }
EMSCRIPTEN_KEEPALIVE void web_pace_stop() {
    if (Run) Run->setStill(true);
}
EMSCRIPTEN_KEEPALIVE void web_pace_start(double hostNowMs) {
    if (!Run) return;
    Run->setStill(false);
    Run->setPaused(false);
    Run->restartClock(int64_t(hostNowMs * 1000));
}

// A replay's events land between its ticks, so its time goes a tick at a time.
EMSCRIPTEN_KEEPALIVE void web_advance(uint32_t milliseconds) {
    if (Run) Run->advance(milliseconds);
}

// Exactly to the next tick, as the headless runner ticks (the test driver's clock).
EMSCRIPTEN_KEEPALIVE void web_tick() {
    if (Run) Run->tick();
}

// Frames shown so far: the page redraws its canvas only when this changes.
EMSCRIPTEN_KEEPALIVE uint32_t web_paints() { return Handheld ? Shown.shown : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t web_ticks() { return Run ? uint32_t(Run->ticks()) : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t web_until_expiry() { return Handheld ? Handheld->untilExpiry() : 0; }
// The screen the system shows, asked through the device: the page pauses on
// Escape only in a game, and shows its touch hint on the title.
EMSCRIPTEN_KEEPALIVE int32_t web_in_game() { return Handheld && Handheld->inGame(); }
EMSCRIPTEN_KEEPALIVE int32_t web_score() { return Handheld ? Handheld->score() : 0; }
EMSCRIPTEN_KEEPALIVE int32_t web_on_title() { return Handheld && Handheld->onTitle(); }

// The title from the executable header, for the page's title.
EMSCRIPTEN_KEEPALIVE const char* web_title() { return text(Handheld ? Handheld->title() : std::string()); }

EMSCRIPTEN_KEEPALIVE int32_t web_running() { return Handheld && Handheld->running(); }

EMSCRIPTEN_KEEPALIVE const uint8_t* web_display() { return Handheld ? Handheld->displayMemory() : nullptr; }

// The palettes the other ports offer, the default first.
EMSCRIPTEN_KEEPALIVE uint32_t web_palette_count() { return uint32_t(ports::palettes().size()); }

EMSCRIPTEN_KEEPALIVE const char* web_palette_name(uint32_t index) {
    const auto all = ports::palettes();
    return text(index < all.size() ? std::string(all[index].name) : std::string());
}

// The display filters, the desktop's: their count and names.
EMSCRIPTEN_KEEPALIVE uint32_t web_filter_count() { return ports::FilterCount; }
EMSCRIPTEN_KEEPALIVE const char* web_filter_name(uint32_t filter) {
    return text(std::string(ports::filterName(ports::Filter(filter % ports::FilterCount))));
}

// The display as RGBA in the chosen palette, ready for an ImageData; the
// same conversion the other ports show, through the ghost filter when it is
// on (the grid is the page's, drawn over the scaled canvas), with the
// window's corner mark for rewind, fast-forward and slow motion.
ports::Ghost Trail;
EMSCRIPTEN_KEEPALIVE const uint8_t* web_frame(uint32_t palette, uint32_t filter) {
    if (!Handheld || !Run) return nullptr;
    const auto all = ports::palettes();
    const ports::Palette& chosen = palette < all.size() ? all[palette] : ports::defaultPalette();
    const std::string badge = Run->badge();
    static ports::Shades shown;
    if (ports::Filter(filter) == ports::Filter::Ghost) {
        Trail.add(Handheld->display(), shown);
    } else {
        Trail.reset();
        if (badge.empty()) {
            ports::toRgba(Handheld->display(), chosen, Frame);
            return Frame.data();
        }
        ports::shadesOf(Handheld->display(), shown);
    }
    ports::drawBadge(shown, badge);
    ports::shadesToRgba(shown, chosen, Frame);
    return Frame.data();
}

// The desktop program's icon, the game's UFO: ARGB words, 0 where clear.
ports::Icon Icon;

EMSCRIPTEN_KEEPALIVE const uint32_t* web_icon(uint32_t scale, uint32_t palette) {
    const auto all = ports::palettes();
    Icon = ports::ufoIcon(int(scale), palette < all.size() ? all[palette] : ports::defaultPalette());
    return Icon.argb.data();
}

EMSCRIPTEN_KEEPALIVE uint32_t web_icon_width() { return uint32_t(Icon.width); }
EMSCRIPTEN_KEEPALIVE uint32_t web_icon_height() { return uint32_t(Icon.height); }

// Tears the view down; the settings file is written by the system's shutdown.
EMSCRIPTEN_KEEPALIVE void web_teardown() {
    if (Handheld) Handheld->teardown();
}

}  // extern "C"
