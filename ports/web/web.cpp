// The browser port's side of the wasm module: a device driven from the page's
// script through a handful of plain C exports. The page owns the clock, the
// keys and local storage; this file owns the device and the colour frame.
#include <emscripten/emscripten.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "ports/common/palette.h"
#include "ports/common/icon.h"

namespace {

constexpr const char* SettingsPath = "/settings";

std::unique_ptr<device::Device> Handheld;
// Bytes handed between the page and the settings file.
std::vector<uint8_t> Transfer;
std::array<uint8_t, ports::RgbaFrameBytes> Frame;

}  // namespace

extern "C" {

// Room for the page to put a stored settings file into before boot.
EMSCRIPTEN_KEEPALIVE uint8_t* web_transfer(uint32_t size) {
    Transfer.assign(size, 0);
    return Transfer.data();
}

// Writes the transfer bytes as the settings file.
EMSCRIPTEN_KEEPALIVE void web_store_settings() {
    int fd = ::open(SettingsPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    for (std::size_t done = 0; done < Transfer.size();) {
        ssize_t n = ::write(fd, Transfer.data() + done, Transfer.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
    ::close(fd);
}

// Reads the settings file into the transfer bytes; returns their count
// (0 when there is no file).
EMSCRIPTEN_KEEPALIVE uint32_t web_load_settings() {
    Transfer.clear();
    int fd = ::open(SettingsPath, O_RDONLY);
    if (fd < 0) return 0;
    uint8_t chunk[256];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) Transfer.insert(Transfer.end(), chunk, chunk + n);
    ::close(fd);
    return uint32_t(Transfer.size());
}

EMSCRIPTEN_KEEPALIVE uint8_t* web_transfer_data() { return Transfer.data(); }

EMSCRIPTEN_KEEPALIVE void web_boot(uint32_t seed) {
    Handheld.reset();
    device::Options options;
    options.settingsPath = SettingsPath;
    options.tickSeed = seed;
    Handheld = std::make_unique<device::Device>(options);
    Handheld->boot();
}

EMSCRIPTEN_KEEPALIVE int32_t web_key(uint32_t kind, uint32_t code) {
    return Handheld ? Handheld->key(uint16_t(kind), uint16_t(code)) : 0;
}

EMSCRIPTEN_KEEPALIVE void web_advance(uint32_t milliseconds) {
    if (Handheld) Handheld->advance(milliseconds);
}

EMSCRIPTEN_KEEPALIVE void web_tick() {
    if (Handheld) Handheld->tick();
}

// Paints so far: the page redraws its canvas only when this changes.
EMSCRIPTEN_KEEPALIVE uint32_t web_paints() { return Handheld ? uint32_t(Handheld->paints()) : 0; }

// The title from the executable header, for the page's title.
EMSCRIPTEN_KEEPALIVE const char* web_title() {
    static std::string title;
    title = Handheld ? Handheld->title() : std::string();
    return title.c_str();
}

EMSCRIPTEN_KEEPALIVE uint32_t web_now() { return Handheld ? Handheld->now() : 0; }

EMSCRIPTEN_KEEPALIVE int32_t web_running() { return Handheld && Handheld->running(); }

EMSCRIPTEN_KEEPALIVE const uint8_t* web_display() { return Handheld ? Handheld->displayMemory() : nullptr; }

// The palettes the other ports offer, the default first.
EMSCRIPTEN_KEEPALIVE uint32_t web_palette_count() { return uint32_t(ports::palettes().size()); }

EMSCRIPTEN_KEEPALIVE const char* web_palette_name(uint32_t index) {
    static std::string name;
    const auto all = ports::palettes();
    name = index < all.size() ? std::string(all[index].name) : std::string();
    return name.c_str();
}

// The display as RGBA in the chosen palette, ready for an ImageData; the
// same conversion the other ports show.
EMSCRIPTEN_KEEPALIVE const uint8_t* web_frame(uint32_t palette) {
    if (!Handheld) return nullptr;
    const auto all = ports::palettes();
    const ports::Palette& chosen = palette < all.size() ? all[palette] : ports::defaultPalette();
    ports::toRgba(Handheld->display(), chosen, Frame);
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
