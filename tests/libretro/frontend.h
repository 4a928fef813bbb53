// A small libretro frontend for the tests: loads a core with dlopen, answers
// its environment calls the way a frontend would, and keeps what it is shown.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lrtest {

struct Options {
    std::filesystem::path saveDirectory;    // empty: the frontend has none
    std::filesystem::path systemDirectory;  // likewise
    unsigned optionsVersion = 2;            // what GET_CORE_OPTIONS_VERSION answers
    bool bitmasks = true;
    bool canDupe = true;
    unsigned messageVersion = 1;                   // GET_MESSAGE_INTERFACE_VERSION (0: SET_MESSAGE alone)
    std::map<std::string, std::string> variables;  // option values set by the "user"
};

// The RetroPad for one frame: a bit per RETRO_DEVICE_ID_JOYPAD_* and the left stick.
struct Pad {
    uint16_t buttons = 0;
    int16_t stickX = 0, stickY = 0;
};
constexpr uint16_t bit(unsigned id) { return uint16_t(1u << id); }

struct DeclaredOption {
    std::string key, description, defaultValue;
    std::vector<std::string> values;
};

class Frontend {
public:
    Frontend(const std::filesystem::path& core, Options options);
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    bool load();
    void unload();
    void reset();
    void run(const Pad& pad = {});
    void runFrames(int count, const Pad& pad = {});
    // A key pressed or let go between frames: what input_state answers for the
    // keyboard from then on (and the keyboard callback, were one set).
    void key(unsigned retroKey, bool down);
    // The "user" changes an option: the core learns of it through GET_VARIABLE_UPDATE.
    void setVariable(const std::string& key, const std::string& value);
    void plugController(unsigned port, unsigned device);

    std::size_t serializeSize();
    std::vector<uint8_t> serialize();  // empty when the core refused
    bool unserialize(const std::vector<uint8_t>& state);

    retro_system_info info{};
    retro_system_av_info av{};
    unsigned optionsVersionUsed = 99;  // 2: options v2, 1: v1, 0: old variables
    std::vector<DeclaredOption> options;
    std::vector<std::string> inputDescriptions;
    bool supportsNoGame = false, keyboardCallback = false, pixelFormatSet = false;
    std::optional<uint64_t> quirks;
    std::vector<uint32_t> picture;  // the last frame shown, 96 x 92 XRGB8888
    uint64_t framesRun = 0, framesShown = 0, framesDuped = 0;
    // What GET_AUDIO_VIDEO_ENABLE answers (unset: the call is not known). While
    // the video is off, a picture handed over is dropped, as a frontend does, and counted.
    std::optional<bool> videoOn;
    uint64_t picturesDropped = 0;
    bool lastDuped = false;
    bool unloadAtEnd = true;  // false: the frontend ends with retro_deinit alone
    // The input_state calls of the last frame, "port:device:index:id" each.
    std::vector<std::string> lastCalls;
    std::vector<std::string> log;
    // The messages the core asked to show over the picture, as it sent them:
    // "ext LEVEL MS: text" through SET_MESSAGE_EXT, "msg FRAMES: text" through SET_MESSAGE.
    std::vector<std::string> messages;

private:
    struct Api;
    static Frontend* current;
    static bool environment(unsigned command, void* data);
    static void video(const void* data, unsigned width, unsigned height, size_t pitch);
    static size_t audio(const int16_t* data, size_t frames);
    static void poll();
    static int16_t state(unsigned port, unsigned device, unsigned index, unsigned id);
    static void logLine(retro_log_level level, const char* format, ...);
    bool handle(unsigned command, void* data);

    void* library_ = nullptr;
    Api* api_ = nullptr;
    Options options_;
    std::string saveText_, systemText_;
    bool loaded_ = false, variablesUpdated_ = false;
    retro_keyboard_event_t keyboard_ = nullptr;
    std::set<unsigned> keysDown_;
    Pad pad_;
};

}  // namespace lrtest
