// The pictures of an animated GIF as a viewer shows them: each frame drawn
// over the ones before. Read record by record, so that a hostile file is
// refused before anything is drawn or allocated for it.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// Larger logical screens are refused: the tool holds the picture in memory.
constexpr int MaxGifSide = 8192;

struct GifPicture {
    int width = 0, height = 0;   // the logical screen
    std::vector<uint8_t> rgb;    // frames 0 to the index asked for, drawn in order
    int frames = 0;              // in the whole file
    long centiseconds = 0;       // the delays of all frames
    bool whole = false;          // read to its end: a failure is the index's
};

// Reads the whole GIF, drawing frames 0 to index. On failure returns why: a
// frame outside the screen, a frame without a colour map, a colour the map
// lacks, a screen too large, an index past the last frame, or giflib's error.
std::optional<std::string> readGifPicture(GifFileType* gif, int index, GifPicture& picture);

}  // namespace tools
