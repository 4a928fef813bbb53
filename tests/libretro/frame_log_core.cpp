// A libretro module for the RetroArch tests that passes every call on to the
// real core and, after each frame, writes one line to the file that
// MORVATHELQUINT_FRAME_LOG names: the frame count the core keeps in its state,
// the FNV-1a 64 hash of the whole state and the controls the state holds, in
// hex. The count travels with the state (a netplay peer that joins, a movie's
// start), so two frontends that are in step log the same line for the same
// frame; a frame run again (netplay's replays) logs again, and its last line
// counts.
//
// Each load of the module loads a private copy of the core, so that a
// frontend that loads it twice (run-ahead's second instance) gets two
// sessions, as it would of the core itself; the first load in a process logs
// to the file named, a later one to that name with ".second" added.
#include <dlfcn.h>
#include <libretro.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Real {
    void* module = nullptr;
#define MVQ_CALLS(X) \
    X(retro_set_environment) X(retro_set_video_refresh) X(retro_set_audio_sample) X(retro_set_audio_sample_batch) \
    X(retro_set_input_poll) X(retro_set_input_state) X(retro_init) X(retro_deinit) \
    X(retro_api_version) X(retro_get_system_info) X(retro_get_system_av_info) X(retro_set_controller_port_device) \
    X(retro_reset) X(retro_run) X(retro_serialize_size) X(retro_serialize) \
    X(retro_unserialize) X(retro_cheat_reset) X(retro_cheat_set) X(retro_load_game) \
    X(retro_load_game_special) X(retro_unload_game) X(retro_get_region) X(retro_get_memory_data) \
    X(retro_get_memory_size)
#define MVQ_FIELD(name) decltype(&::name) name = nullptr;
    MVQ_CALLS(MVQ_FIELD)
};

Real& real() {
    static Real r = [] {
        Real loaded;
        // A path of its own: the loader hands out one module per path.
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "morvathelquint-frame-log-XXXXXX").string();
        char* copy = pattern.data();
        const int fd = mkstemp(copy);
        if (fd >= 0) close(fd);
        if (fd < 0 || !std::filesystem::copy_file(MORVATHELQUINT_LIBRETRO_CORE, copy,
                                                  std::filesystem::copy_options::overwrite_existing, error)) {
            std::fprintf(stderr, "frame log core: cannot copy the core to %s\n", copy);
            std::abort();
        }
        loaded.module = dlopen(copy, RTLD_NOW | RTLD_LOCAL);
        std::filesystem::remove(copy, error);
        if (!loaded.module) {
            std::fprintf(stderr, "frame log core: %s\n", dlerror());
            std::abort();
        }
#define MVQ_LOAD(name)                                                          \
    loaded.name = reinterpret_cast<decltype(&::name)>(dlsym(loaded.module, #name)); \
    if (!loaded.name) {                                                             \
        std::fprintf(stderr, "frame log core: the core has no %s\n", #name);        \
        std::abort();                                                               \
    }
        MVQ_CALLS(MVQ_LOAD)
        return loaded;
    }();
    return r;
}

std::FILE* frameLog() {
    static std::FILE* file = [] {
        const char* path = std::getenv("MORVATHELQUINT_FRAME_LOG");
        if (!path || !*path) return static_cast<std::FILE*>(nullptr);
        std::string name = path;
        if (std::getenv("MORVATHELQUINT_FRAME_LOG_TAKEN")) name += ".second";
        setenv("MORVATHELQUINT_FRAME_LOG_TAKEN", "1", 1);
        return std::fopen(name.c_str(), "w");
    }();
    return file;
}

// The state's head (ports/libretro/state.cpp): the frame count at 8, little-endian,
// and the code each of the 35 control slots holds from 20.
constexpr std::size_t FramesAt = 8, ControlsAt = 20, Controls = 35;

void logFrame() {
    std::FILE* file = frameLog();
    if (!file) return;
    static std::vector<unsigned char> state;
    state.resize(real().retro_serialize_size());
    if (state.size() < ControlsAt + Controls || !real().retro_serialize(state.data(), state.size())) return;
    uint64_t frames = 0;
    for (std::size_t i = 0; i < 8; ++i) frames |= uint64_t(state[FramesAt + i]) << (8 * i);
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : state) hash = (hash ^ byte) * 1099511628211ull;
    char controls[2 * Controls + 1];
    for (std::size_t i = 0; i < Controls; ++i) std::snprintf(controls + 2 * i, 3, "%02x", state[ControlsAt + i]);
    std::fprintf(file, "%" PRIu64 " %016" PRIx64 " %s\n", frames, hash, controls);
    std::fflush(file);
}

}  // namespace

extern "C" {

RETRO_API void retro_set_environment(retro_environment_t cb) { real().retro_set_environment(cb); }
RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) { real().retro_set_video_refresh(cb); }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t cb) { real().retro_set_audio_sample(cb); }
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { real().retro_set_audio_sample_batch(cb); }
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) { real().retro_set_input_poll(cb); }
RETRO_API void retro_set_input_state(retro_input_state_t cb) { real().retro_set_input_state(cb); }
RETRO_API void retro_init() { real().retro_init(); }
RETRO_API void retro_deinit() { real().retro_deinit(); }
RETRO_API unsigned retro_api_version() { return real().retro_api_version(); }
RETRO_API void retro_get_system_info(retro_system_info* info) { real().retro_get_system_info(info); }
RETRO_API void retro_get_system_av_info(retro_system_av_info* info) { real().retro_get_system_av_info(info); }
RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device) {
    real().retro_set_controller_port_device(port, device);
}
RETRO_API void retro_reset() { real().retro_reset(); }
RETRO_API void retro_run() {
    real().retro_run();
    logFrame();
}
RETRO_API size_t retro_serialize_size() { return real().retro_serialize_size(); }
RETRO_API bool retro_serialize(void* data, size_t size) { return real().retro_serialize(data, size); }
RETRO_API bool retro_unserialize(const void* data, size_t size) { return real().retro_unserialize(data, size); }
RETRO_API void retro_cheat_reset() { real().retro_cheat_reset(); }
RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code) {
    real().retro_cheat_set(index, enabled, code);
}
RETRO_API bool retro_load_game(const retro_game_info* game) { return real().retro_load_game(game); }
RETRO_API bool retro_load_game_special(unsigned type, const retro_game_info* info, size_t count) {
    return real().retro_load_game_special(type, info, count);
}
RETRO_API void retro_unload_game() { real().retro_unload_game(); }
RETRO_API unsigned retro_get_region() { return real().retro_get_region(); }
RETRO_API void* retro_get_memory_data(unsigned id) { return real().retro_get_memory_data(id); }
RETRO_API size_t retro_get_memory_size(unsigned id) { return real().retro_get_memory_size(id); }

}  // extern "C"
