/*
 * Plays the libretro frontend's part for tests: it loads a core as a shared library, gives it
 * callbacks, answers its environment calls and records what it shows, logs and asks for. The
 * callbacks are plain functions without a user pointer, so they find their object through one
 * static pointer, which allows one frontend at a time. A frame goes from run into the core and
 * back through the video and state callbacks into the object's fields. A session is construction,
 * load, frames, then unload or destruction.
 */
#include "frontend.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lrtest {

// Set before the core gets its first callback and cleared after deinit. Of the callbacks, logLine
// alone tests it for null; environment, video and state use it as it is.
Frontend* Frontend::current = nullptr;

// The core's entry points, looked up by name in the constructor. Each signature must match the one
// in libretro.h, since bind casts to whatever type is written here.
struct Frontend::Api {
    void (*init)();
    void (*deinit)();
    unsigned (*apiVersion)();
    void (*getSystemInfo)(retro_system_info*);
    void (*getAvInfo)(retro_system_av_info*);
    void (*setEnvironment)(retro_environment_t);
    void (*setVideo)(retro_video_refresh_t);
    void (*setAudioSample)(retro_audio_sample_t);
    void (*setAudioBatch)(retro_audio_sample_batch_t);
    void (*setPoll)(retro_input_poll_t);
    void (*setState)(retro_input_state_t);
    void (*setControllerPortDevice)(unsigned, unsigned);
    void (*reset)();
    void (*run)();
    size_t (*serializeSize)();
    bool (*serialize)(void*, size_t);
    bool (*unserialize)(const void*, size_t);
    bool (*loadGame)(const retro_game_info*);
    void (*unloadGame)();
    void* (*memoryData)(unsigned);
    size_t (*memorySize)(unsigned);
};

namespace {
// The module's loading, the one difference between the frontend on Windows (the cross
// build's checks run it under Wine) and elsewhere.
#ifdef _WIN32
void* openLibrary(const std::filesystem::path& path) { return reinterpret_cast<void*>(LoadLibraryW(path.c_str())); }
std::string libraryError() { return "LoadLibrary failed with error " + std::to_string(GetLastError()); }
void* librarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name)));
}
void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
// RTLD_NOW makes an unresolved symbol fail here and not in the middle of a frame; RTLD_LOCAL keeps
// the core's symbols from satisfying lookups of libraries loaded later.
void* openLibrary(const std::filesystem::path& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
// Call it only right after openLibrary failed: dlerror returns null when no error is pending, and
// a null cannot be appended to a string.
std::string libraryError() { return std::string("dlopen: ") + dlerror(); }
void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }
#endif

// F is deduced from the slot, so the symbol takes the field's declared type. A missing symbol
// throws here, before anything could call a null pointer.
template <typename F>
void bind(void* library, const char* name, F& slot) {
    void* symbol = librarySymbol(library, name);
    if (!symbol) throw std::runtime_error(std::string("the core has no ") + name);
    slot = reinterpret_cast<F>(symbol);
}

// Samples are dropped, but the core still has a valid function to call.
void audioSample(int16_t, int16_t) {}
}  // namespace

Frontend::Frontend(const std::filesystem::path& core, Options options) : options_(std::move(options)) {
    // Thrown before anything is opened, so the frontend already running keeps its pointer.
    if (current) throw std::logic_error("one frontend at a time");
    library_ = openLibrary(core);
    if (!library_) throw std::runtime_error(libraryError());
    api_ = new Api{};
    bind(library_, "retro_init", api_->init);
    bind(library_, "retro_deinit", api_->deinit);
    bind(library_, "retro_api_version", api_->apiVersion);
    bind(library_, "retro_get_system_info", api_->getSystemInfo);
    bind(library_, "retro_get_system_av_info", api_->getAvInfo);
    bind(library_, "retro_set_environment", api_->setEnvironment);
    bind(library_, "retro_set_video_refresh", api_->setVideo);
    bind(library_, "retro_set_audio_sample", api_->setAudioSample);
    bind(library_, "retro_set_audio_sample_batch", api_->setAudioBatch);
    bind(library_, "retro_set_input_poll", api_->setPoll);
    bind(library_, "retro_set_input_state", api_->setState);
    bind(library_, "retro_set_controller_port_device", api_->setControllerPortDevice);
    bind(library_, "retro_reset", api_->reset);
    bind(library_, "retro_run", api_->run);
    bind(library_, "retro_serialize_size", api_->serializeSize);
    bind(library_, "retro_serialize", api_->serialize);
    bind(library_, "retro_unserialize", api_->unserialize);
    bind(library_, "retro_load_game", api_->loadGame);
    bind(library_, "retro_unload_game", api_->unloadGame);
    bind(library_, "retro_get_memory_data", api_->memoryData);
    bind(library_, "retro_get_memory_size", api_->memorySize);
    if (api_->apiVersion() != RETRO_API_VERSION) throw std::runtime_error("another API version");
    // Must come before setEnvironment: a core may call back from inside retro_set_environment, and
    // environment goes straight through this pointer.
    current = this;
    // Kept as members because the directory queries hand the core a pointer into these strings,
    // which has to outlive the call.
    saveText_ = options_.saveDirectory.string();
    systemText_ = options_.systemDirectory.string();
    // The order RetroArch uses: environment first, then the other callbacks, then init.
    api_->setEnvironment(&environment);
    api_->setVideo(&video);
    api_->setAudioSample(&audioSample);
    api_->setAudioBatch(&audio);
    api_->setPoll(&poll);
    api_->setState(&state);
    api_->init();
    api_->getSystemInfo(&info);
}

// The core may still call back during unloadGame and deinit, so current is cleared only after
// them. The library closes last, as the core's code must stay mapped until then.
Frontend::~Frontend() {
    if (loaded_ && unloadAtEnd) api_->unloadGame();
    api_->deinit();
    current = nullptr;
    delete api_;
    closeLibrary(library_);
}

// Starts the core without content. The picture size and rates are asked for only after a
// successful load, so a failed one leaves av as it was.
bool Frontend::load() {
    loaded_ = api_->loadGame(nullptr);
    if (loaded_) api_->getAvInfo(&av);
    return loaded_;
}

void Frontend::unload() {
    if (loaded_) api_->unloadGame();
    // Keeps a second unload, or the destructor, from unloading the same game again.
    loaded_ = false;
}

void Frontend::reset() { api_->reset(); }

// The pad is stored first because the core reads it through state while it runs. The dupe flag and
// call list then cover this frame alone, while picture is kept, so after a dupe it still holds the
// last one shown.
void Frontend::run(const Pad& pad) {
    pad_ = pad;
    lastDuped = false;
    lastCalls.clear();
    api_->run();
    ++framesRun;
}

void Frontend::runFrames(int count, const Pad& pad) {
    for (int k = 0; k < count; ++k) run(pad);
}

// A key reaches the core two ways: the set answers polling in state, and the callback, if
// registered, gets the event at once. Pressing a held key again leaves the set alone but sends
// another event.
void Frontend::key(unsigned retroKey, bool down) {
    if (down)
        keysDown_.insert(retroKey);
    else
        keysDown_.erase(retroKey);
    if (keyboard_) keyboard_(down, retroKey, 0, 0);
}

// The flag stays up until the core asks GET_VARIABLE_UPDATE, so several changes before that count
// as one. A value pointer handed out earlier for this key may no longer be valid.
void Frontend::setVariable(const std::string& key, const std::string& value) {
    options_.variables[key] = value;
    variablesUpdated_ = true;
}

void Frontend::plugController(unsigned port, unsigned device) { api_->setControllerPortDevice(port, device); }

std::size_t Frontend::serializeSize() { return api_->serializeSize(); }

// The size is asked for afresh each time. An empty result means failure, whether the core gave
// size 0 or refused to serialize.
std::vector<uint8_t> Frontend::serialize() {
    std::vector<uint8_t> state(api_->serializeSize());
    if (state.empty() || !api_->serialize(state.data(), state.size())) return {};
    return state;
}

// The bytes go over unchecked and at any length, so a test can offer damaged states and see the
// core's own answer.
bool Frontend::unserialize(const std::vector<uint8_t>& state) { return api_->unserialize(state.data(), state.size()); }

bool Frontend::environment(unsigned command, void* data) { return current->handle(command, data); }

// The values end at the first null or when the array is full. A null description or default
// becomes an empty string, as std::string cannot be built from null.
static DeclaredOption declared(const char* key, const char* description, const retro_core_option_value* values,
                               const char* defaultValue) {
    DeclaredOption o{key, description ? description : "", defaultValue ? defaultValue : "", {}};
    for (int k = 0; k < RETRO_NUM_CORE_OPTION_VALUES_MAX && values[k].value; ++k) o.values.push_back(values[k].value);
    return o;
}

// The result is the answer the core sees: false means the call is not supported or has nothing to
// give, and the core must manage without it.
bool Frontend::handle(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: supportsNoGame = *static_cast<const bool*>(data); return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION: *static_cast<unsigned*>(data) = options_.optionsVersion; return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        // Keeps to the version reported above: with optionsVersion 1 this is refused and
        // SET_CORE_OPTIONS accepted; with 0 both are refused and SET_VARIABLES is left.
        if (options_.optionsVersion < 2) return false;
        optionsVersionUsed = 2;
        options.clear();
        for (auto* d = static_cast<const retro_core_options_v2*>(data)->definitions; d->key; ++d)
            options.push_back(declared(d->key, d->desc, d->values, d->default_value));
        return true;
    }
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS: {
        if (options_.optionsVersion < 1) return false;
        optionsVersionUsed = 1;
        options.clear();
        for (auto* d = static_cast<const retro_core_option_definition*>(data); d->key; ++d)
            options.push_back(declared(d->key, d->desc, d->values, d->default_value));
        return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES: {
        optionsVersionUsed = 0;
        options.clear();
        // "Description; first|second|third", the first the default.
        for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v) {
            const std::string text = v->value;
            const auto semicolon = text.find("; ");
            DeclaredOption o{v->key, text.substr(0, semicolon), "", {}};
            std::string rest = semicolon == std::string::npos ? "" : text.substr(semicolon + 2);
            // "Speed; slow|fast" leaves "slow|fast": the bar at 4 gives "slow", start becomes 5,
            // and the last pass gives "fast". The <= lets "a|" end in an empty value.
            for (std::size_t start = 0; start <= rest.size();) {
                const auto bar = rest.find('|', start);
                o.values.push_back(rest.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            if (!o.values.empty()) o.defaultValue = o.values.front();
            options.push_back(o);
        }
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        variable->value = nullptr;
        // Values set by the test win over the core's declared defaults, even for keys the core
        // never declared.
        if (auto it = options_.variables.find(variable->key); it != options_.variables.end()) {
            variable->value = it->second.c_str();
            return true;
        }
        // By reference, because the pointer given out must lead into options and not into a copy
        // that dies with the loop.
        for (const auto& o : options)
            if (o.key == variable->key) {
                variable->value = o.defaultValue.c_str();
                return true;
            }
        return false;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = variablesUpdated_;
        variablesUpdated_ = false;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // video copies four bytes a pixel, so any other format is refused.
        pixelFormatSet = *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
        return pixelFormatSet;
    case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
        // With videoOn unset the call counts as unsupported. Otherwise bit 0 stands for video and
        // bit 1 for audio: 3 is both, 2 is audio alone.
        if (!videoOn) return false;
        *static_cast<int*>(data) = *videoOn ? 3 : 2;
        return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = options_.canDupe; return true;
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return options_.bitmasks;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        if (saveText_.empty()) return false;
        *static_cast<const char**>(data) = saveText_.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        if (systemText_.empty()) return false;
        *static_cast<const char**>(data) = systemText_.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        // Entries read "device:index:id description", so joypad button A could give "1:0:8 Fire".
        // The port is left out, and a null description ends the list.
        inputDescriptions.clear();
        for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d)
            inputDescriptions.push_back(std::to_string(d->device) + ":" + std::to_string(d->index) + ":" +
                                        std::to_string(d->id) + " " + d->description);
        return true;
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO: return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        // The function pointer is copied out, so the core's struct need not outlast the call.
        keyboard_ = static_cast<const retro_keyboard_callback*>(data)->callback;
        keyboardCallback = keyboard_ != nullptr;
        return true;
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS: quirks = *static_cast<const uint64_t*>(data); return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = &logLine; return true;
    case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
        if (options_.messageVersion == 0) return false;
        *static_cast<unsigned*>(data) = options_.messageVersion;
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE_EXT: {
        if (options_.messageVersion == 0) return false;
        const auto* m = static_cast<const retro_message_ext*>(data);
        messages.push_back("ext " + std::to_string(m->level) + " " + std::to_string(m->duration) + ": " + m->msg);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_MESSAGE: {
        const auto* m = static_cast<const retro_message*>(data);
        messages.push_back("msg " + std::to_string(m->frames) + ": " + m->msg);
        return true;
    }
    default: return false;
    }
}

void Frontend::video(const void* data, unsigned width, unsigned height, size_t pitch) {
    Frontend& f = *current;
    // Null data means the last frame is repeated, so picture stays untouched. This counts as a
    // dupe even with video off.
    if (!data) {
        ++f.framesDuped;
        f.lastDuped = true;
        return;
    }
    if (width != 96 || height != 92) throw std::runtime_error("a frame of another size");
    // True only when videoOn is set and holds false; an unset one does not equal false, so
    // pictures are then kept.
    if (f.videoOn == false) {
        ++f.picturesDropped;
        return;
    }
    // The pitch is in bytes and may exceed width * 4, so rows are copied one by one into a packed
    // picture: with a pitch of 512, row 1 is read at byte 512 and lands at element 96.
    f.picture.resize(std::size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(f.picture.data() + std::size_t(y) * width, static_cast<const uint8_t*>(data) + y * pitch, width * 4);
    ++f.framesShown;
}

// Claims every frame as taken, so the core has nothing left to send again.
size_t Frontend::audio(const int16_t*, size_t frames) { return frames; }

void Frontend::poll() {}

int16_t Frontend::state(unsigned port, unsigned device, unsigned index, unsigned id) {
    const Pad& pad = current->pad_;
    // Noted before the port check, so questions about other ports show up too.
    current->lastCalls.push_back(std::to_string(port) + ":" + std::to_string(device) + ":" + std::to_string(index) +
                                 ":" + std::to_string(id));
    if (port != 0) return 0;
    if (device == RETRO_DEVICE_JOYPAD) {
        // The mask id is no bit number and has to be caught before the shift below. Button 15
        // makes the result negative, with the bits unchanged.
        if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return current->options_.bitmasks ? int16_t(pad.buttons) : 0;
        return int16_t(pad.buttons >> id & 1);
    }
    if (device == RETRO_DEVICE_KEYBOARD) return current->keysDown_.count(id) ? 1 : 0;
    if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
        return id == RETRO_DEVICE_ID_ANALOG_X ? pad.stickX : id == RETRO_DEVICE_ID_ANALOG_Y ? pad.stickY : 0;
    return 0;
}

void Frontend::logLine(retro_log_level, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The core's static destructors may log while the library closes, when current is already
    // null; such a line is dropped. Longer lines were cut to 1023 characters above.
    if (current) current->log.emplace_back(line);
}

}  // namespace lrtest
