// The libretro API: the calls a frontend makes, turned into calls of one Core.
#include <libretro.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ports/libretro/core.h"
#include "ports/libretro/options.h"

namespace {

using libretro::Core;

// The API passes no context pointer to the core, so the frontend's callbacks and the session live
// in globals. They are null until the frontend sets them.
retro_environment_t environment = nullptr;
retro_video_refresh_t videoRefresh = nullptr;
retro_audio_sample_batch_t audioBatch = nullptr;
retro_input_poll_t inputPoll = nullptr;
retro_input_state_t inputState = nullptr;
retro_log_printf_t logPrintf = nullptr;

// Set by a successful retro_load_game and cleared by endSession; the calls that need a game test
// it first.
std::unique_ptr<Core> session;
// Whether the frontend takes a null picture as "show the last one again".
bool canDupe = false;
// Whether one call can fetch all the pad's buttons as a mask.
bool padBitmasks = false;
bool presentNext = true;  // the next frame is shown even if the game did not paint

const char* const SettingsFileName = device::systemProgram().face->defaultSettingsPath;

// Dropped without a log interface. Text beyond 511 characters is cut, and the result is passed on
// as an argument to "%s", so a percent sign in it is not read as a format again.
void log(retro_log_level level, const char* format, ...) {
    if (!logPrintf) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logPrintf(level, "[morvathelquint] %s\n", line);
}

// What the player should see: in the log, and over the picture through
// SET_MESSAGE_EXT where the frontend's message interface has it, else through
// SET_MESSAGE. Only for what the player did not get (a refused state); the
// rest goes to the log alone.
constexpr unsigned MessageMs = 3000, MessageFrames = 180;
void tell(retro_log_level level, const std::string& text) {
    log(level, "%s", text.c_str());
    const std::string line = "Morvathelquint: " + text;
    unsigned version = 0;
    if (!environment(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version)) version = 0;
    if (version >= 1) {
        const retro_message_ext message{
            line.c_str(), MessageMs, 2, level, RETRO_MESSAGE_TARGET_OSD, RETRO_MESSAGE_TYPE_NOTIFICATION, -1};
        if (environment(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, const_cast<retro_message_ext*>(&message))) return;
    }
    const retro_message message{line.c_str(), MessageFrames};
    environment(RETRO_ENVIRONMENT_SET_MESSAGE, const_cast<retro_message*>(&message));
}

// The frontend's save directory, else its system directory, else the current folder.
std::filesystem::path settingsPath() {
    for (unsigned request : {RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY}) {
        const char* dir = nullptr;
        // A null or empty answer counts as none, and the next directory is tried.
        if (environment(request, &dir) && dir && *dir) return std::filesystem::path(dir) / SettingsFileName;
    }
    return SettingsFileName;
}

// Time-based like the desktop program's; MORVATHELQUINT_SEED fixes it for tests.
uint32_t bootSeed() {
    // Base 0 lets the prefix choose: "16" and "0x10" both give 16, "010" gives 8, and text that is
    // no number gives 0.
    if (const char* fixed = std::getenv("MORVATHELQUINT_SEED"); fixed && *fixed)
        return uint32_t(std::strtoul(fixed, nullptr, 0));
    const auto ns = std::chrono::system_clock::now().time_since_epoch().count();
    // Folds the upper half of the count into the lower, so that both take part in the 32-bit seed.
    return uint32_t(ns) ^ uint32_t(ns >> 32);
}

void describeInput() {
    // Static, so the table is still there if the frontend keeps the pointer; the entry with the
    // null description ends it.
    static const retro_input_descriptor descriptors[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Up (\"2\")"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Down (\"8\")"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Left (\"4\")"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right (\"6\")"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Fire (\"5\")"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Fire (\"5\")"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Select"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_SELECT, "Back"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, "Steer left / right"},
        {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, "Steer up / down"},
        {0, 0, 0, 0, nullptr},
    };
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(descriptors));
    static const retro_controller_description pads[] = {{"RetroPad", RETRO_DEVICE_JOYPAD},
                                                        {"RetroPad with analog", RETRO_DEVICE_ANALOG}};
    // One entry for the single port, then the empty one that ends the list.
    static const retro_controller_info ports[] = {{pads, 2}, {nullptr, 0}};
    environment(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(ports));
}

// The keyboard is polled like the pad, not taken from a keyboard callback: what
// goes through input_state is what run-ahead's second instance, netplay and
// input movies carry, where a callback reached only the frontend's own copy.
uint32_t readKeyboard() {
    // Bit k stands for entry k of the table, the order in which Core::runFrame takes the bits
    // apart. With the first and third keys down the result is 1 + 4 = 5. Core asserts that the
    // table has no more than 32 keys.
    uint32_t down = 0, bit = 1;
    for (const libretro::KeyBinding& key : libretro::keyboardTable()) {
        if (inputState(0, RETRO_DEVICE_KEYBOARD, 0, key.retroKey) != 0) down |= bit;
        bit <<= 1;
    }
    return down;
}

// The same calls every frame, in the same order, so that an input movie replays them.
libretro::Pad readPad() {
    static constexpr unsigned Buttons[] = {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN,
                                           RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT,
                                           RETRO_DEVICE_ID_JOYPAD_A, RETRO_DEVICE_ID_JOYPAD_B,
                                           RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT};
    unsigned mask = 0;
    if (padBitmasks) {
        // The answer is a signed 16-bit value: without the cast to uint16_t, a set bit 15 would
        // spread into the upper bits of the mask.
        mask = unsigned(uint16_t(inputState(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK)));
    } else {
        // Builds the same mask one button at a time, with the button's id as its bit number, so
        // the code below serves both ways.
        for (unsigned id : Buttons)
            if (inputState(0, RETRO_DEVICE_JOYPAD, 0, id)) mask |= 1u << id;
    }
    const auto down = [mask](unsigned id) { return (mask >> id & 1) != 0; };
    libretro::Pad pad;
    pad.up = down(RETRO_DEVICE_ID_JOYPAD_UP);
    pad.down = down(RETRO_DEVICE_ID_JOYPAD_DOWN);
    pad.left = down(RETRO_DEVICE_ID_JOYPAD_LEFT);
    pad.right = down(RETRO_DEVICE_ID_JOYPAD_RIGHT);
    pad.a = down(RETRO_DEVICE_ID_JOYPAD_A);
    pad.b = down(RETRO_DEVICE_ID_JOYPAD_B);
    pad.start = down(RETRO_DEVICE_ID_JOYPAD_START);
    pad.select = down(RETRO_DEVICE_ID_JOYPAD_SELECT);
    pad.stickX = inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
    pad.stickY = inputState(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
    return pad;
}

// Whether the frontend shows this frame's picture; one that cannot say does.
bool videoWanted() {
    int enabled = 0;
    // Bit 0 of the answer stands for video. When the call fails, the picture is taken as wanted.
    return !environment(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &enabled) || (enabled & 1) != 0;
}

// Closes explicitly before dropping the session, because the destructor tears the device down too
// but cannot return the failed saves. A second call, as when retro_deinit follows
// retro_unload_game, finds no session and does nothing.
void endSession() {
    if (!session) return;
    // The device's teardown stores the settings.
    for (const std::string& problem : session->close()) log(RETRO_LOG_ERROR, "settings not saved: %s", problem.c_str());
    session.reset();
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t cb) {
    environment = cb;
    bool noGame = true;
    // Lets the frontend start the core without a content file; retro_load_game ignores its
    // argument accordingly.
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    libretro::declareOptions(environment);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { videoRefresh = cb; }
// The one-sample callback is not kept, as sound goes out through the batch callback.
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { audioBatch = cb; }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { inputPoll = cb; }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { inputState = cb; }

RETRO_API void retro_init() {
    retro_log_callback logging{};
    // The interface is optional: without it logPrintf stays null and log does nothing.
    logPrintf = environment && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

// A frontend may end without unloading the game: the settings are stored here too.
RETRO_API void retro_deinit() { endSession(); }

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = {};
    info->library_name = "Morvathelquint";
    info->library_version = MORVATHELQUINT_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    *info = {};
    // Base and maximum are equal because the picture never changes size.
    info->geometry.base_width = info->geometry.max_width = DisplayWidth;
    info->geometry.base_height = info->geometry.max_height = DisplayHeight;
    info->geometry.aspect_ratio = float(DisplayWidth) / float(DisplayHeight);  // square pixels
    info->timing.fps = libretro::FrameRate;
    info->timing.sample_rate = libretro::SampleRate;
}

RETRO_API void retro_set_controller_port_device(unsigned port, unsigned) {
    // Just port 0 is read for input, so a change on another port releases nothing.
    if (session && port == 0) session->releaseControls();
}

RETRO_API void retro_reset() {
    if (!session) return;
    session->reset();
    // The boot inside reset paints outside runFrame, which reports just the paints of its own
    // frame; the new picture would otherwise be missed.
    presentNext = true;
}

RETRO_API void retro_run() {
    if (!session) return;
    // Has to come before the reads below, since it refreshes what inputState reports.
    inputPoll();
    const libretro::Pad pad = readPad();
    const uint32_t keyboard = readKeyboard();
    bool optionsChanged = false;
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &optionsChanged) && optionsChanged) {
        const ports::Palette& palette = libretro::chosenPalette(environment);
        // Palettes are compared by address, and Core keeps the pointer, so chosenPalette has to
        // return long-lived objects. Skipping an unchanged choice avoids converting the whole
        // picture again.
        if (&palette != &session->palette()) {
            session->setPalette(palette);
            presentNext = true;
        }
    }
    const bool painted = session->runFrame(pad, keyboard);
    // The length of a row in bytes, four for each pixel, not a count of pixels.
    constexpr std::size_t Pitch = DisplayWidth * sizeof(uint32_t);
    if (!videoWanted()) {
        // The frontend drops this frame's picture (run-ahead's hidden frames, a
        // netplay replay), so none is made; the next frame shown is the display.
        presentNext = presentNext || painted;
        // A frontend that cannot repeat a picture still gets a real one, though it will not show
        // it.
        videoRefresh(canDupe ? nullptr : session->picture().data(), DisplayWidth, DisplayHeight, Pitch);
    } else if (painted || presentNext || !canDupe) {
        // A picture is due when the game painted, when an earlier change has not been shown yet,
        // or when the frontend cannot repeat the last. Showing it settles the debt, so presentNext
        // is cleared here and not in the hidden branch.
        videoRefresh(session->picture().data(), DisplayWidth, DisplayHeight, Pitch);
        presentNext = false;
    } else {
        // Nothing changed: the null picture asks for the last one again and spares the conversion.
        videoRefresh(nullptr, DisplayWidth, DisplayHeight, Pitch);
    }
    // Two values, left and right, for each sample, while the batch call counts the pairs; hence
    // the doubled array and the undoubled count.
    static const int16_t silence[2 * libretro::SamplesPerFrame] = {};
    if (audioBatch) audioBatch(silence, libretro::SamplesPerFrame);
}

RETRO_API bool retro_load_game(const retro_game_info*) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        tell(RETRO_LOG_ERROR, "the frontend cannot show XRGB8888 pictures");
        return false;
    }
    describeInput();
    if (!environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &canDupe)) canDupe = false;
    unsigned bitmasks = 0;
    padBitmasks = environment(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, &bitmasks);
    const std::filesystem::path settings = settingsPath();
    log(RETRO_LOG_INFO, "settings file %s", settings.c_str());
    session.reset();
    session = std::make_unique<Core>(settings, bootSeed());
    session->setPalette(libretro::chosenPalette(environment));
    // States are whole and deterministic, little-endian on every target, and
    // load into any session of the same build: no quirk to declare.
    uint64_t quirks = 0;
    environment(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    presentNext = true;
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() { endSession(); }

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API size_t retro_serialize_size() { return session ? session->stateBytes() : 0; }

RETRO_API bool retro_serialize(void* data, size_t size) {
    // A larger buffer is accepted, but just the first stateBytes() of it are handed over for
    // writing.
    if (!session || !data || size < session->stateBytes()) return false;
    session->saveState(std::span<uint8_t>(static_cast<uint8_t*>(data), session->stateBytes()));
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!session) return false;
    const std::string problem =
        session->loadState(std::span<const uint8_t>(static_cast<const uint8_t*>(data), data ? size : 0));
    if (!problem.empty()) {
        tell(RETRO_LOG_WARN, "state not loaded: " + problem);
        return false;
    }
    presentNext = true;
    return true;
}

// Nothing: see NOTES.md, "The libretro core".
RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }

// Cheats are ignored, but the functions have to exist because frontends look up the API's symbols
// by name.
RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

}  // extern "C"
