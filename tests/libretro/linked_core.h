// The libretro core linked into a test or benchmark program (not loaded), with
// a frontend of a few lines: a save folder, frames and sound dropped, and a
// joypad whose held buttons the caller sets. One core per process, as its
// callbacks are plain functions.
#pragma once

#include <libretro.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace linked {

inline std::string SaveFolder;
// Held joypad buttons, a bit for each RETRO_DEVICE_ID_JOYPAD_* id.
inline uint16_t Pad = 0;

inline bool environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY: *static_cast<const char**>(data) = SaveFolder.c_str(); return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE: *static_cast<bool*>(data) = true; return true;
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE: *static_cast<bool*>(data) = false; return true;
    default: return false;
    }
}
inline int16_t padState(unsigned port, unsigned device, unsigned, unsigned id) {
    if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
    return id == RETRO_DEVICE_ID_JOYPAD_MASK ? int16_t(Pad) : int16_t(Pad >> id & 1);
}
inline void video(const void*, unsigned, unsigned, size_t) {}
inline size_t audio(const int16_t*, size_t frames) { return frames; }
inline void poll() {}

// The core started and loaded without content, keeping its files in the folder.
inline bool start(const std::string& saveFolder) {
    SaveFolder = saveFolder;
    Pad = 0;
    retro_set_environment(&environment);
    retro_set_video_refresh(&video);
    retro_set_audio_sample_batch(&audio);
    retro_set_input_poll(&poll);
    retro_set_input_state(&padState);
    retro_init();
    return retro_load_game(nullptr);
}

inline void stop() {
    retro_unload_game();
    retro_deinit();
}

}  // namespace linked
